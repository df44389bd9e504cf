#include "xml_document.h"

#include <gtest/gtest.h>
#include <wx/xml/xml.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <thread>
#include <utility>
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

  // The lines logged, then the document's first text in document order; read from a pipe,
  // which the loader reads in parts, when `piped`.
  std::string LoadedText(const std::string& bytes, bool piped = false) {
    std::string path = Write(bytes);
    std::thread writer;
    if (piped) {
      path = temp / "fifo";
      unlink(path.c_str());
      EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
      writer = std::thread([&] { std::ofstream(path, std::ios::binary) << bytes; });
    }
    LogCapture log;
    const LoadedXmlDocument document(wxString::FromUTF8(path), "UTF-8");
    if (writer.joinable()) writer.join();
    std::string text;
    for (const std::string& line : log.errors) text += "logged: " + line;
    std::vector<const wxXmlNode*> pending = {document.GetRoot()};
    while (!pending.empty() && pending.back() != nullptr) {
      const wxXmlNode* node = pending.back();
      pending.pop_back();
      if (node->GetType() == wxXML_TEXT_NODE)
        return text + node->GetContent().ToStdString(wxConvUTF8);
      if (node->GetNext() != nullptr) pending.push_back(node->GetNext());
      if (node->GetChildren() != nullptr) pending.push_back(node->GetChildren());
    }
    return text;
  }

  ScopedTempDir temp;
};

// A text loses the pieces that open it and hold only blanks (a piece ends at a line end and
// at a reference), whatever bytes come before it, in any encoding. The library's loader also
// drops the blanks that lie in an earlier 1024-byte read of its own than the text's first
// other character: after a comment of 1016 bytes it gave "xé".
TEST_F(LoadedXmlDocumentTest, TextDoesNotDependOnWhereItSits) {
  std::vector<size_t> lengths;
  for (size_t length = 900; length < 1140; ++length) lengths.push_back(length);
  for (size_t around : {2048, 4096})
    for (size_t length = around - 50; length < around + 50; ++length) lengths.push_back(length);
  for (const auto& [encoding, e] :
       {std::pair<const char*, const char*>{"UTF-8", "\xC3\xA9"}, {"ISO-8859-1", "\xE9"}}) {
    for (size_t length : lengths) {
      SCOPED_TRACE(std::string(encoding) + ", after a comment of " + std::to_string(length) +
                   " bytes");
      const std::string start = std::string("<?xml version=\"1.0\" encoding=\"") + encoding +
                                "\"?><!--" + std::string(length - 7, 'c') + "-->";
      EXPECT_EQ(LoadedText(start + "<tokens><token name=\"V\">   x" + e + "</token></tokens>"),
                "   x\xC3\xA9");
      if (HasFailure()) return;
    }
  }
}

// What the pieces of a text are does not depend on where the loader's own reads end either,
// and a line end cut by one counts once.
TEST_F(LoadedXmlDocumentTest, TextAndLinesDoNotDependOnTheLoadersReads) {
  // `start`, a comment, then `before` up to where the first read from a pipe ends, and `after`.
  const auto split = [](const std::string& start, const std::string& before,
                        const std::string& after) {
    const size_t firstRead = size_t(64) << 10;
    return start + "<!--" + std::string(firstRead - start.size() - before.size() - 7, 'c') + "-->" +
           before + after;
  };
  struct Case {
    std::string bytes;
    std::string expected;
  };
  const Case cases[] = {
      {split("<r>", "  ", " x</r>"), "   x"},
      {split("<r>", " ", "\n  x</r>"), "  x"},
      {split("<r>", "\n ", " x</r>"), "  x"},
      {split("<r>", "  \xC3", "\xA9</r>"), "  \xC3\xA9"},
      {split("<r>", "  ]", "]x</r>"), "  ]]x"},
      {split("<r>", "  &am", "p;x</r>"), "&x"},
      {split("<r/>", "\r", "\n<bad"),
       "logged: XML parsing error: 'junk after document element' at line 2"},
  };
  for (const Case& cut : cases) {
    SCOPED_TRACE(cut.expected);
    EXPECT_EQ(LoadedText(cut.bytes), cut.expected);
    EXPECT_EQ(LoadedText(cut.bytes, true), cut.expected);
  }
}

// In UTF-16 a byte after the last whole character is half a character. The library refused
// such a document only when its last 1024-byte read held that byte alone; behind a CR at the
// end of a read it took it for the rest of a line end and dropped it.
TEST_F(LoadedXmlDocumentTest, Utf16DocumentEndingInHalfACharacterIsRefused) {
  const auto utf16 = [](const std::string& ascii, bool bigEndian) {
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char c : ascii) out += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
    return out;
  };
  const std::string tokens = "<tokens><token name='A'>v</token></tokens>";
  // Of the issue: the last read holds the odd byte alone.
  const size_t alone = (1024 - 2 * (tokens.size() + 1) - 2) / 2;
  struct Case {
    size_t blanks;
    const char* end;
    bool bigEndian;
    const char* error;
  };
  const Case cases[] = {
      {alone, "\r", false, "XML parsing error: 'unclosed token' at line 2"},
      {alone + 2, "\r", false, "XML parsing error: 'unclosed token' at line 2"},
      {alone + 4, "\r", false, "XML parsing error: 'unclosed token' at line 2"},
      {alone + 100, "\r", false, "XML parsing error: 'unclosed token' at line 2"},
      {0, "\r", false, "XML parsing error: 'unclosed token' at line 2"},
      {alone + 1, "\r", true, "XML parsing error: 'unclosed token' at line 2"},
      {3, "\r\n", false, "XML parsing error: 'unclosed token' at line 2"},
      {3, "", false, "XML parsing error: 'unclosed token' at line 1"},
  };
  for (const Case& odd : cases) {
    SCOPED_TRACE(std::to_string(odd.blanks) + " blanks, big-endian " +
                 std::to_string(odd.bigEndian));
    const std::string whole = utf16(tokens + std::string(odd.blanks, ' ') + odd.end, odd.bigEndian);
    EXPECT_EQ(LoadedText(whole), "v");
    EXPECT_EQ(LoadedText(whole + "\n"), std::string("logged: ") + odd.error);
  }
}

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
