#include <gtest/gtest.h>
#include <wx/xml/xml.h>

#include <pthread.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "deep_nesting.h"
#include "file_util.h"
#include "log_capture.h"
#include "scoped_temp_dir.h"
#include "xml_document.h"
#include "xml_document_generator.h"
#include "xml_tree_diff.h"

namespace {

// Every document loads into the tree the library's own loader builds from it, or both refuse
// it with the same lines. Documents stay shallow enough for the library to free.
class XmlDocumentDifferentialTest : public ::testing::Test {
 protected:
  void ExpectLoadedAsTheLibraryLoads(const std::string& bytes) {
    const std::string path = temp / "doc.xml";
    WriteFile(path, bytes);
    ExpectFileLoadedAsTheLibraryLoads(path);
  }

  // `feed`, when given, runs beside each of the two loads: it writes what a pipe at `path` gives.
  void ExpectFileLoadedAsTheLibraryLoads(const std::string& path,
                                         const std::function<void()>& feed = nullptr) {
    std::vector<std::string> ourErrors;
    {
      LogCapture ours;
      std::thread writer = Start(feed);
      const LoadedXmlDocument loaded(wxString::FromUTF8(path), "UTF-8");
      Join(writer);
      ourErrors = ours.errors;
      LogCapture library;
      wxXmlDocument reference;
      writer = Start(feed);
      const bool loadedByLibrary = reference.Load(wxString::FromUTF8(path), "UTF-8");
      Join(writer);
      EXPECT_EQ(ourErrors, library.errors);
      EXPECT_EQ(loaded.IsOk(), loadedByLibrary && reference.IsOk());
      EXPECT_EQ(FirstDifference(loaded.GetDocument(), reference), "");
      if (loaded.IsOk()) ++loadedDocuments;
    }
  }

  static std::thread Start(const std::function<void()>& feed) {
    return feed ? std::thread(feed) : std::thread();
  }
  static void Join(std::thread& thread) {
    if (thread.joinable()) thread.join();
  }

  ScopedTempDir temp;
  size_t loadedDocuments = 0;
};

TEST_F(XmlDocumentDifferentialTest, HandPickedDocuments) {
  const std::string blanks1020(1020, ' ');
  const std::vector<std::string> documents = {
      "<tokens><token name='a'>1</token><!-- c --></tokens>",
      "<?xml version='1.0' encoding='windows-1252'?><r>caf\xE9</r>",
      "<?xml version='1.0' encoding='no-such-encoding'?><r>\xE9</r>",
      "<?xml version='1.0' encoding='ISO-8859-3'?><r>\xA5\xA4</r>",
      "<?xml version = '1.1' encoding = 'UTF-8' ?><r/>",
      "<?xml version=\"1.0\" standalone='yes'?>\n<r/>",
      "<r><a></r>",
      "",
      "   ",
      "\xEF\xBB\xBF<r>\xC3\xA9</r>",
      "<r>&undefined;</r>",
      "<r>\n  <a x='1' b=\"&lt;&#x41;&#10;\r\n\t\">\r\n text &amp; more\rline</a>\n</r>",
      "<r> <![CDATA[ ]]> x<![CDATA[a]]b]]>tail </r>",
      "<r><?pi  data ?><!---->&#32;\n&#32;x</r>",
      "<!DOCTYPE r PUBLIC \"-//x//y\" \"r.dtd\"><r>&skipped;a</r>",
      "<!DOCTYPE r [<!ENTITY e 'v'><!ENTITY f '&e;w'>]><r a='&f;'>&e;t&e;</r>",
      "<!DOCTYPE r [<!ENTITY e '&e;'>]><r a='&e;'/>",
      "<r>" + blanks1020 + "x</r>",
      "<r>" + blanks1020 + "\xC3\xA9</r>",
      "<r>" + blanks1020 + "]]x</r>",
      "<r>" + blanks1020 + "]x</r>",
      "<r>" + blanks1020 + "  ]x</r>",
      "<r>\n" + std::string(3000, ' ') + "x" + std::string(2000, ' ') + "</r>",
      "<r>" + std::string(2000, '\t') + "</r>",
      "<a>" + std::string(30, ' ') + "<b>x</b>" + std::string(3000, ' ') + "<c/></a>",
      "<r>\r\n\r\n  x\r\n</r>",
      "<r/><extra/>",
      "<r/>  <!-- after -->\n<?pi after?>",
  };
  for (const std::string& bytes : documents) {
    SCOPED_TRACE(bytes.substr(0, 80));
    ExpectLoadedAsTheLibraryLoads(bytes);
  }
  // Runs of blanks longer than the parser's buffer for converted text.
  const std::string utf16 =
      "\xFF\xFE<\0r\0>\0" + Repeated(std::string(" \0", 2), 1500) + "x\0<\0/\0r\0>\0";
  ExpectLoadedAsTheLibraryLoads(utf16);
  ExpectLoadedAsTheLibraryLoads("<?xml version='1.0' encoding='ISO-8859-5'?><r>" +
                                std::string(1500, ' ') + "\xD7</r>");
  ExpectLoadedAsTheLibraryLoads("<?xml version='1.0' encoding='ISO-8859-1'?><r>" +
                                std::string(2500, ' ') + "\xD7" + std::string(2500, ' ') + "</r>");
  // Blanks up to the last bytes of a read, then a character that takes more bytes in UTF-8 than
  // in the file: the library's read converts into a full buffer of blanks alone, which it drops.
  for (const auto& [declaration, character, at] :
       {std::tuple<std::string, std::string, size_t>{"ISO-8859-1", "\xFC", 2047},
        {"ISO-8859-5", "\xD7", 2047},
        {"windows-1252", "\x80", 2046},
        {"windows-1252", "\x80", 2047}}) {
    const std::string start = "<?xml version='1.0' encoding='" + declaration + "'?><r>";
    ExpectLoadedAsTheLibraryLoads(start + std::string(at - start.size(), ' ') + character +
                                  "x</r>");
  }
  ExpectFileLoadedAsTheLibraryLoads(temp / "missing.xml");
  // A pipe has no length and may give a document in parts.
  const std::string fifo = temp / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ExpectFileLoadedAsTheLibraryLoads(fifo, [&] {
    // A loader that stops reading early makes the rest of the writing fail, not end the test.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
    std::ofstream out(fifo, std::ios::binary);
    out << "<r>" << std::flush;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    out << "<a/></r>";
  });
  ExpectFileLoadedAsTheLibraryLoads(temp.path());  // a directory: opened, but not read
}

TEST_F(XmlDocumentDifferentialTest, GeneratedDocumentsInEveryKindOfEncoding) {
  using Form = DocumentEncoding::Form;
  const std::vector<char32_t> unicode = {U'\u00E9', U'\u20AC', U'\u0416', U'\u4E2D', U'\U0001D11E'};
  std::vector<DocumentEncoding> encodings = {
      {Form::Utf8, "", {}},
      {Form::Utf8, "UTF-8", {}},
      {Form::Utf8WithBom, "", {}},
      {Form::Utf16LeWithBom, "", {}},
      {Form::Utf16BeWithBom, "UTF-16", {}},
      {Form::SingleByte, "US-ASCII", {}},
  };
  for (const char* name :
       {"ISO-8859-1", "windows-1252", "ISO-8859-5", "KOI8-R", "ISO-8859-7", "CP437"})
    encodings.push_back(SingleByteEncoding(name));
  const char* const styles[] = {"double", "single", "standalone", "newline"};
  uint32_t seed = 1;
  for (const DocumentEncoding& encoding : encodings) {
    std::vector<char32_t> characters;
    if (encoding.form != Form::SingleByte) characters = unicode;
    for (const auto& [character, byte] : encoding.bytes) characters.push_back(character);
    DocumentGenerator generator(seed, characters);
    for (int n = 0; n < 60; ++n, ++seed) {
      const std::string bytes = Encode(generator.Next(), encoding, styles[seed % 4]);
      SCOPED_TRACE("encoding '" + encoding.declared + "' form " +
                   std::to_string(int(encoding.form)) + " document " + std::to_string(n));
      ExpectLoadedAsTheLibraryLoads(bytes);
      if (HasFailure()) return;
    }
  }
  // Most documents are well-formed, so most comparisons are of trees.
  EXPECT_GT(loadedDocuments, 450u);
}

}  // namespace
