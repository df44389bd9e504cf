#include "xml_document.h"

#include <gtest/gtest.h>
#include <wx/xml/xml.h>

#include <string>
#include <vector>

#include "deep_nesting.h"
#include "file_util.h"
#include "log_capture.h"
#include "scoped_temp_dir.h"

namespace {

class LoadedXmlDocumentTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& bytes) {
    const std::string path = temp / "doc.xml";
    WriteFile(path, bytes);
    return path;
  }

  ScopedTempDir temp;
};

TEST_F(LoadedXmlDocumentTest, DeepDocumentIsReadAndFreed) {
  const std::string path =
      Write("<r><first>1</first>" + NestedElements(kDeepNesting) + "<last>2</last></r>");
  LogCapture log;
  {
    const LoadedXmlDocument document(wxString::FromUTF8(path), "UTF-8");
    ASSERT_TRUE(document.IsOk());
    wxXmlNode* root = document.GetRoot();
    EXPECT_EQ(root->GetName(), "r");
    EXPECT_EQ(root->GetChildren()->GetNodeContent(), "1");
    size_t depth = 0;
    for (wxXmlNode* node = root->GetChildren()->GetNext(); node != nullptr;
         node = node->GetChildren())
      ++depth;
    EXPECT_EQ(depth, kDeepNesting);
    EXPECT_EQ(root->GetChildren()->GetNext()->GetNext()->GetNodeContent(), "2");
  }
  EXPECT_EQ(log.errors, std::vector<std::string>{});
}

// A document that breaks off at any depth is refused with the library's line, and what was
// built of it is freed.
TEST_F(LoadedXmlDocumentTest, DeepDocumentThatIsNotWellFormedIsRefused) {
  struct Case {
    std::string bytes;
    const char* error;
  };
  const Case cases[] = {
      {"<r>" + Repeated("<a>", 5), "XML parsing error: 'no element found' at line 1"},
      {"<r>" + Repeated("<a>", kDeepNesting), "XML parsing error: 'no element found' at line 1"},
      {"<r>\n" + Repeated("<a>", kDeepNesting) + "</r>",
       "XML parsing error: 'mismatched tag' at line 2"},
      {"<r>" + Repeated("<a>x", kDepthThatOverflowedTheLibrary) + "&bad;",
       "XML parsing error: 'undefined entity' at line 1"},
  };
  for (const Case& broken : cases) {
    SCOPED_TRACE(broken.bytes.size());
    const std::string path = Write(broken.bytes);
    LogCapture log;
    const LoadedXmlDocument document(wxString::FromUTF8(path), "UTF-8");
    EXPECT_FALSE(document.IsOk());
    EXPECT_EQ(document.GetRoot(), nullptr);
    EXPECT_EQ(log.errors, std::vector<std::string>{broken.error});
  }
}

// The parser expands nested entities recursively: a chain longer than the bound is refused
// before anything is expanded.
TEST_F(LoadedXmlDocumentTest, LongChainsOfEntitiesAreRefused) {
  {
    const std::string path = Write(EntityChain(1000, "r"));
    LogCapture log;
    const LoadedXmlDocument document(wxString::FromUTF8(path), "UTF-8");
    ASSERT_TRUE(document.IsOk());
    EXPECT_EQ(document.GetRoot()->GetAttribute("a"), "end");
    EXPECT_EQ(log.errors, std::vector<std::string>{});
  }
  for (size_t referring : {size_t(1001), size_t(100000)}) {
    SCOPED_TRACE(referring);
    const std::string path = Write(EntityChain(referring, "r"));
    LogCapture log;
    const LoadedXmlDocument document(wxString::FromUTF8(path), "UTF-8");
    EXPECT_FALSE(document.IsOk());
    EXPECT_EQ(log.errors, std::vector<std::string>{"XML parsing error: 'more than 1000 entities "
                                                   "refer to other entities' at line 1003"});
  }
}

// Entities whose text holds only the five predefined references or character references
// expand in place, however many a document declares.
TEST_F(LoadedXmlDocumentTest, EntitiesUsingOnlyPredefinedReferencesAreNotCounted) {
  std::string text = "<!DOCTYPE r [\n";
  for (int i = 0; i < 1500; ++i) {
    text += "<!ENTITY n" + std::to_string(i) + " \"Tom &amp; Jerry &lt;&#38;#38;&gt;\">\n";
  }
  const std::string path = Write(text + "]>\n<r a=\"&n1499;\">&n0;</r>");
  LogCapture log;
  const LoadedXmlDocument document(wxString::FromUTF8(path), "UTF-8");
  ASSERT_TRUE(document.IsOk());
  EXPECT_EQ(document.GetRoot()->GetAttribute("a"), "Tom & Jerry <&>");
  EXPECT_EQ(log.errors, std::vector<std::string>{});
}

}  // namespace
