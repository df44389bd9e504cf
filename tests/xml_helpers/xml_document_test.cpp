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

// A chain of entities, each referring to the one before, `referring` of them long, used in
// an attribute, where the library expands it.
std::string EntityChain(size_t referring) {
  std::string text = "<!DOCTYPE r [\n<!ENTITY e0 \"end\">\n";
  for (size_t i = 1; i <= referring; ++i)
    text += "<!ENTITY e" + std::to_string(i) + " \"&e" + std::to_string(i - 1) + ";\">\n";
  return text + "]>\n<r a=\"&e" + std::to_string(referring) + ";\"/>";
}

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

// A document that breaks off deep down gets the line the library gives one that breaks off
// near the top, in place of the library's recursive clean-up.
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
      // The deepest that the library still loads and frees itself, and one level more.
      {"<r>" + Repeated("<a>", kDeepestBrokenDocument - 1) + "</r>",
       "XML parsing error: 'mismatched tag' at line 1"},
      {"<r>" + Repeated("<a>", kDeepestBrokenDocument) + "</r>",
       "XML parsing error: 'mismatched tag' at line 1"},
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
    const std::string path = Write(EntityChain(1000));
    LogCapture log;
    const LoadedXmlDocument document(wxString::FromUTF8(path), "UTF-8");
    ASSERT_TRUE(document.IsOk());
    EXPECT_EQ(document.GetRoot()->GetAttribute("a"), "end");
    EXPECT_EQ(log.errors, std::vector<std::string>{});
  }
  for (size_t referring : {size_t(1001), size_t(100000)}) {
    SCOPED_TRACE(referring);
    const std::string path = Write(EntityChain(referring));
    LogCapture log;
    const LoadedXmlDocument document(wxString::FromUTF8(path), "UTF-8");
    EXPECT_FALSE(document.IsOk());
    EXPECT_EQ(log.errors, std::vector<std::string>{"XML parsing error: 'more than 1000 entities "
                                                   "refer to other entities' at line 1003"});
  }
}

// Every other document loads exactly as the library's own document loads it, with the same
// lines logged.
TEST_F(LoadedXmlDocumentTest, ShallowDocumentsLoadAsTheLibraryLoadsThem) {
  const std::vector<std::string> documents = {
      "<tokens><token name='a'>1</token><!-- c --></tokens>",
      "<?xml version='1.0' encoding='windows-1252'?><r>caf\xE9</r>",
      "<?xml version='1.0' encoding='no-such-encoding'?><r/>",
      "<r><a></r>",
      "",
      "\xEF\xBB\xBF<r>\xC3\xA9</r>",
      "<r>&undefined;</r>",
  };
  for (const std::string& bytes : documents) {
    SCOPED_TRACE(bytes);
    const std::string path = Write(bytes);
    LogCapture ours;
    const LoadedXmlDocument loaded(wxString::FromUTF8(path), "UTF-8");
    const std::vector<std::string> ourErrors = ours.errors;
    LogCapture library;
    const wxXmlDocument reference(wxString::FromUTF8(path), "UTF-8");
    EXPECT_EQ(ourErrors, library.errors);
    ASSERT_EQ(loaded.IsOk(), reference.IsOk());
    if (!loaded.IsOk()) continue;
    EXPECT_EQ(loaded.GetRoot()->GetName(), reference.GetRoot()->GetName());
    EXPECT_EQ(loaded.GetRoot()->GetNodeContent(), reference.GetRoot()->GetNodeContent());
  }
  LogCapture ours;
  const LoadedXmlDocument missing(wxString::FromUTF8(temp / "missing.xml"), "UTF-8");
  const std::vector<std::string> ourErrors = ours.errors;
  LogCapture library;
  const wxXmlDocument reference(wxString::FromUTF8(temp / "missing.xml"), "UTF-8");
  EXPECT_FALSE(missing.IsOk());
  EXPECT_EQ(ourErrors, library.errors);
}

}  // namespace
