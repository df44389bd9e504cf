#include <gtest/gtest.h>
#include <wx/xml/xml.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "deep_nesting.h"
#include "file_util.h"
#include "generated_cases.h"
#include "log_capture.h"
#include "scoped_temp_dir.h"
#include "xml_document.h"
#include "xml_document_generator.h"
#include "xml_tree_diff.h"

namespace {

// The lengths of the comments put in front of a document to shift it: reads of the library
// that end in turn at every one of some hundred bytes on either side of each 1024-byte line.
std::vector<size_t> ShiftLengths() {
  std::vector<size_t> lengths;
  for (const auto& [around, reach] : {std::pair<size_t, size_t>{1024, 120}, {2048, 30}, {4096, 30}})
    for (size_t length = around - reach; length < around + reach; ++length)
      lengths.push_back(length);
  return lengths;
}

// The document with a comment of `length` characters in front: behind its byte order mark
// and its XML declaration, where it has them, so it stays well-formed; the comment holds no
// line end, so the line numbers stay too.
std::string Shifted(const std::string& bytes, size_t length) {
  size_t at = 0;
  size_t unit = 1;
  bool bigEndian = false;
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    at = 3;
  } else if (bytes.compare(0, 2, "\xFF\xFE") == 0 || bytes.compare(0, 2, "\xFE\xFF") == 0) {
    at = 2;
    unit = 2;
    bigEndian = bytes[0] == '\xFE';
  }
  const auto encode = [&](const std::string& ascii) {
    if (unit == 1) return ascii;
    std::string out(2 * ascii.size(), '\0');
    for (size_t n = 0; n < ascii.size(); ++n) out[2 * n + (bigEndian ? 1 : 0)] = ascii[n];
    return out;
  };
  if (bytes.compare(at, 5 * unit, encode("<?xml")) == 0) {
    const size_t end = bytes.find(encode("?>"), at);
    if (end != std::string::npos) at = end + 2 * unit;
  }
  return bytes.substr(0, at) + encode("<!--" + std::string(length - 7, 'c') + "-->") +
         bytes.substr(at);
}

// The sanitizers' build, some ten times slower, shifts each document by a tenth of the lengths.
constexpr size_t kSanitizerStride = size_t(60 / GeneratedCases(60));

// What a load gives that the programs see: whether it succeeded, the lines it logged and the
// tree below the root.
struct Outcome {
  bool ok = false;
  std::vector<std::string> errors;
  const wxXmlNode* root = nullptr;
};

std::string Difference(const Outcome& first, const Outcome& second) {
  if (first.ok != second.ok)
    return std::string("loaded: ") + (first.ok ? "first" : "second") + " only";
  if (first.errors != second.errors) {
    std::string text = "logged:";
    for (const auto* errors : {&first.errors, &second.errors}) {
      text += "\n";
      for (const std::string& line : *errors) text += "[" + line + "]";
    }
    return text;
  }
  return FirstDifference(first.root, second.root);
}

struct OurLoad {
  std::unique_ptr<LoadedXmlDocument> document;
  Outcome outcome;
};

OurLoad LoadOurs(const std::string& path) {
  OurLoad load;
  LogCapture log;
  load.document = std::make_unique<LoadedXmlDocument>(wxString::FromUTF8(path), "UTF-8");
  load.outcome = Outcome{load.document->IsOk(), log.errors, load.document->GetRoot()};
  return load;
}

struct LibraryLoad {
  std::unique_ptr<wxXmlDocument> document = std::make_unique<wxXmlDocument>();
  Outcome outcome;
};

LibraryLoad LoadLibrary(const std::string& path) {
  LibraryLoad load;
  LogCapture log;
  const bool loaded = load.document->Load(wxString::FromUTF8(path), "UTF-8");
  load.outcome = Outcome{loaded && load.document->IsOk(), log.errors, load.document->GetRoot()};
  return load;
}

// Every document loads into the tree that the library's own loader builds from it, or both
// refuse it with the same lines, unless the library's tree depends on where the document's
// parts fall in its reads: a document on which the two differ is shifted by comments of every
// length, and left out when the library gives another tree at one of them. The loader gives
// one and the same tree at every shift. Documents stay shallow enough for the library to free.
class XmlDocumentDifferentialTest : public ::testing::Test {
 protected:
  // The loader runs at every `stride`-th shift only, from the `first`.
  void ExpectLoadedAsTheLibraryLoads(const std::string& bytes, size_t first = 0,
                                     size_t stride = kSanitizerStride) {
    const std::string path = temp / "doc.xml";
    Rewrite(path, bytes);
    const OurLoad ours = LoadOurs(path);
    const LibraryLoad library = LoadLibrary(path);
    for (size_t n = first % stride; n < shifts.size(); n += stride) {
      Rewrite(path, Shifted(bytes, shifts[n]));
      EXPECT_EQ(Difference(LoadOurs(path).outcome, ours.outcome), "")
          << "shifted by a comment of " << shifts[n] << " characters";
    }
    if (!Difference(ours.outcome, library.outcome).empty() &&
        LibraryTreeMoves(path, bytes, library.outcome)) {
      ++documentsLeftOut;
      return;
    }
    EXPECT_EQ(Difference(ours.outcome, library.outcome), "");
    if (ours.outcome.ok) ++loadedDocuments;
  }

  bool LibraryTreeMoves(const std::string& path, const std::string& bytes,
                        const Outcome& unshifted) {
    for (size_t length : shifts) {
      Rewrite(path, Shifted(bytes, length));
      if (!Difference(LoadLibrary(path).outcome, unshifted).empty()) return true;
    }
    return false;
  }

  // `feed`, when given, runs beside each of the two loads: it writes what a pipe at `path` gives.
  void ExpectFileLoadedAsTheLibraryLoads(const std::string& path,
                                         const std::function<void()>& feed = nullptr) {
    std::thread writer = Start(feed);
    const OurLoad ours = LoadOurs(path);
    Join(writer);
    writer = Start(feed);
    const LibraryLoad library = LoadLibrary(path);
    Join(writer);
    EXPECT_EQ(Difference(ours.outcome, library.outcome), "");
  }

  // Over the old bytes, then cut to the new length where that is shorter: a file cut to
  // nothing and written again is written out to the disk at once on ext4, which would take most
  // of the test's time.
  static void Rewrite(const std::string& path, const std::string& bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << path;
    struct stat status;
    EXPECT_EQ(fstat(fd, &status), 0) << path;
    EXPECT_EQ(pwrite(fd, bytes.data(), bytes.size(), 0), ssize_t(bytes.size())) << path;
    if (status.st_size > off_t(bytes.size())) {
      EXPECT_EQ(ftruncate(fd, off_t(bytes.size())), 0) << path;
    }
    close(fd);
  }

  static std::thread Start(const std::function<void()>& feed) {
    return feed ? std::thread(feed) : std::thread();
  }
  static void Join(std::thread& thread) {
    if (thread.joinable()) thread.join();
  }

  ScopedTempDir temp;
  const std::vector<size_t> shifts = ShiftLengths();
  size_t loadedDocuments = 0;
  size_t documentsLeftOut = 0;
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
      // Pieces of text that hold only blanks go while they open the text.
      "<r>\n   x</r>",
      "<r>   \n  x</r>",
      "<r>  &amp;x</r>",
      "<r>   x</r>",
      "<r>\t&#32;\r\n&#9; x&#32;</r>",
      "<!DOCTYPE r [<!ENTITY e 'v'>]><r>  &e;  x</r>",
      "<r>  <![CDATA[  ]]>  x</r>",
      "<r/>\r\n\r\n<!-- after -->\r\n<bad",
      "<r/><extra/>",
      "<r/>  <!-- after -->\n<?pi after?>",
  };
  for (const std::string& bytes : documents) {
    SCOPED_TRACE(bytes.substr(0, 80));
    ExpectLoadedAsTheLibraryLoads(bytes);
  }
  // Runs of blanks longer than the parser's buffer for converted text, which the library drops
  // as far as they fill it, and the loader keeps.
  const std::string utf16 =
      "\xFF\xFE<\0r\0>\0" + Repeated(std::string(" \0", 2), 1500) + "x\0<\0/\0r\0>\0";
  ExpectLoadedAsTheLibraryLoads(utf16);
  ExpectLoadedAsTheLibraryLoads("<?xml version='1.0' encoding='ISO-8859-5'?><r>" +
                                std::string(1500, ' ') + "\xD7</r>");
  ExpectLoadedAsTheLibraryLoads("<?xml version='1.0' encoding='ISO-8859-1'?><r>" +
                                std::string(2500, ' ') + "\xD7" + std::string(2500, ' ') + "</r>");
  // Blanks up to the last bytes of a read of the library, then a character that takes more
  // bytes in UTF-8 than in the file: that read converts into a full buffer of blanks alone,
  // which the library drops.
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
      ExpectLoadedAsTheLibraryLoads(bytes, size_t(seed), 12 * kSanitizerStride);
      if (HasFailure()) return;
    }
  }
  // Most documents are well-formed, so most comparisons are of trees; few are left out.
  EXPECT_GT(loadedDocuments, 450u);
  EXPECT_LT(documentsLeftOut, 20u);
}

}  // namespace
