#include "captured_lines.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <wx/mstream.h>
#include <wx/txtstrm.h>
#include <wx/utils.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "command_execution.h"
#include "file_util.h"
#include "log_capture.h"
#include "scoped_temp_dir.h"

namespace {

// Each character as its code point, so that a difference shows which one it is.
std::vector<std::u32string> CodePoints(const wxArrayString& lines) {
  std::vector<std::u32string> points;
  for (const wxString& line : lines) {
    std::u32string text;
    for (const wxUniChar c : line) text += char32_t(c.GetValue());
    points.push_back(text);
  }
  return points;
}

// The plain reference: what wxExecute does with each captured stream, a wxTextInputStream with
// its default converter read line by line, here over the bytes in memory.
wxArrayString ReferenceLines(const std::string& bytes) {
  wxMemoryInputStream stream(bytes.data(), bytes.size());
  wxTextInputStream text(stream);
  wxArrayString lines;
  for (;;) {
    const wxString line = text.ReadLine();
    if (stream.Eof()) {
      if (!line.empty()) lines.Add(line);
      break;
    }
    if (!stream) break;
    lines.Add(line);
  }
  return lines;
}

wxArrayString CapturedLines(const std::string& bytes) {
  const int fd = memfd_create("captured-lines-test", MFD_CLOEXEC);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  wxArrayString lines;
  EXPECT_EQ(AppendCapturedLines(fd, lines), CapturedLinesResult::kAppended);
  close(fd);
  return lines;
}

struct BytesCase {
  const char* name;
  std::string bytes;
};

const BytesCase kBytesCases[] = {
    {"valid UTF-8", "caf\xC3\xA9\n\xE2\x82\xAC and \xF0\x9F\x98\x80\n"},
    {"a stray byte before valid text",
     "\xFF"
     "caf\xC3\xA9\nna\xC3\xAFve\n"},
    {"a stray byte after valid text", "caf\xC3\xA9\nx\xFFy\n\xC3\xA9\n"},
    {"CR LF", "a\r\nb\r\n\r\nc\r\n"},
    {"no final line end", "a\nb"},
    {"a NUL", std::string("one\ntwo\0three\nfour\n", 19)},
    {"an empty stream", ""},
    {"lone CRs", "a\rb\r\rc\r"},
    {"a lone CR at the end", "a\n\r"},
    {"an empty last line", "a\n\n"},
    {"a sequence cut short at the end", "caf\xC3"},
    {"a sequence cut short by a line end", "caf\xC3\nok\n"},
    {"a UTF-8 byte-order mark", "\xEF\xBB\xBFz\n"},
    {"a UTF-16 byte-order mark", std::string("\xFF\xFE"
                                             "A\0\n\0",
                                             6)},
    {"a byte-order mark inside",
     "a\xEF\xBB\xBF"
     "b\n"},
    {"a CR before a stray byte", "a\r\xFFz\n"},
    {"a CR before a NUL", std::string("a\r\0b\n", 5)},
    {"a surrogate", "a\xED\xA0\x80z\n"},
    {"an overlong form", "a\xC0\x80z\n"},
    {"beyond U+10FFFF", "a\xF4\x90\x80\x80z\n"},
};

// The library's own capture and ours, of the same bytes on standard output and on standard
// error, give the same lines.
TEST(CapturedLinesTest, SameLinesAsTheLibrarysOwnCapture) {
  ScopedTempDir temp;
  for (const BytesCase& c : kBytesCases) {
    SCOPED_TRACE(c.name);
    const std::string file = temp / "bytes";
    WriteFile(file, c.bytes);
    for (const std::string& command : {"cat " + file, "sh -c 'cat " + file + " >&2'"}) {
      SCOPED_TRACE(command);
      wxArrayString libraryOutput, libraryErrors, output, errors;
      wxExecute(command, libraryOutput, libraryErrors, wxEXEC_SYNC);
      LogCapture log;
      EXPECT_EQ(ExecuteCommand(command, output, errors), 0);
      EXPECT_EQ(CodePoints(output), CodePoints(libraryOutput));
      EXPECT_EQ(CodePoints(errors), CodePoints(libraryErrors));
    }
  }
}

// Generated streams of the bytes that matter against the plain reference.
TEST(CapturedLinesTest, SameLinesAsTheReferenceOnGeneratedStreams) {
  const std::vector<std::string> pieces = {"a",
                                           "z ",
                                           "\n",
                                           "\r",
                                           "\r\n",
                                           std::string(1, '\0'),
                                           "\xC3\xA9",
                                           "\xC3",
                                           "\xA9",
                                           "\xFF",
                                           "\xE2\x82\xAC",
                                           "\xE2\x82",
                                           "\xEF\xBB\xBF",
                                           "\xF0\x9F\x98\x80",
                                           "\xED\xA0\x80"};
  std::mt19937 random(8);
  for (int round = 0; round < 3000; ++round) {
    std::string bytes;
    const int count = int(random() % 12);
    // Mostly plain text, so that an odd piece comes after lines of it.
    for (int i = 0; i < count; ++i)
      bytes += random() % 3 == 0 ? pieces[random() % pieces.size()] : pieces[random() % 3];
    SCOPED_TRACE(::testing::PrintToString(bytes));
    ASSERT_EQ(CodePoints(CapturedLines(bytes)), CodePoints(ReferenceLines(bytes)));
  }
}

// Little-endian UTF-32 and UTF-16, each behind its byte-order mark, of units as they are.
std::string Utf32Stream(const std::u32string& units) {
  std::string bytes("\xFF\xFE\0\0", 4);
  for (const char32_t unit : units)
    for (int shift = 0; shift < 32; shift += 8) bytes += char((unit >> shift) & 0xFF);
  return bytes;
}

std::string Utf16Stream(const std::u16string& units) {
  std::string bytes("\xFF\xFE", 2);
  for (const char16_t unit : units) {
    bytes += char(unit & 0xFF);
    bytes += char(unit >> 8);
  }
  return bytes;
}

// The library's UTF-32 decoder passes on any unit, and its output then asserts on one beyond
// U+10FFFF. Such a unit ends the stream as a lone surrogate ends one in UTF-16: its line goes,
// except near the stream's end, where the line keeps the text before it. Each case puts `U` where
// the UTF-32 stream has the unit and UTF-16 a lone surrogate.
TEST(CapturedLinesTest, Utf32UnitsThatAreNoCharacterEndTheStreamAsInUtf16) {
  const char* const texts[] = {"U", "Ua", "Ub\nc\n", "a\nU", "a\nxU", "a\nxUy", "a\nxyUbc\nd\n"};
  for (const char32_t unit : {char32_t(0xFCA720EC), char32_t(0x110000), char32_t(0x80000000)}) {
    for (const std::string text : texts) {
      SCOPED_TRACE(text + " with " + std::to_string(unsigned(unit)));
      std::u32string wide;
      std::u16string narrow;
      for (const char c : text) {
        wide += c == 'U' ? unit : char32_t(c);
        narrow += c == 'U' ? char16_t(0xD800) : char16_t(c);
      }
      EXPECT_EQ(CodePoints(CapturedLines(Utf32Stream(wide))),
                CodePoints(ReferenceLines(Utf16Stream(narrow))));
    }
  }
  // Every other unit stays as the library decodes it, a surrogate too (as in UTF-8).
  const std::u32string within = {0xD7FF, 0xD800, 0xDFFF, 0xFFFF, 0x10000, 0x10FFFF, '\n', 'z'};
  EXPECT_EQ(CodePoints(CapturedLines(Utf32Stream(within))),
            CodePoints(ReferenceLines(Utf32Stream(within))));
}

// The file is read in chunks of 1 MiB: a line, a character or a line end that spans two of
// them comes out whole.
TEST(CapturedLinesTest, LinesAcrossChunks) {
  const size_t chunk = size_t(1) << 20;
  const struct {
    const char* tail;            // after a line of "a" and most of a line of "b"
    const wchar_t* lastLineEnd;  // what the line of "b" ends in
    std::vector<std::wstring> after;
  } cases[] = {
      {"\xC3\xA9\r\nz\n", L"\u00E9", {L"z"}},
      {"\r\nz", L"", {L"z"}},
      {"\xFF\n", L"\u00FF", {}},
      {"\r", L"", {}},
  };
  for (const auto& c : cases) {
    for (const size_t tailOffset : {chunk - 1, chunk + 1}) {
      SCOPED_TRACE(::testing::PrintToString(c.tail) + " at " + std::to_string(tailOffset));
      const size_t firstLength = tailOffset / 2;
      const size_t secondLength = tailOffset - firstLength - 1;
      const std::string bytes =
          std::string(firstLength, 'a') + "\n" + std::string(secondLength, 'b') + c.tail;
      std::vector<std::wstring> expected = {std::wstring(firstLength, L'a'),
                                            std::wstring(secondLength, L'b') + c.lastLineEnd};
      expected.insert(expected.end(), c.after.begin(), c.after.end());
      const wxArrayString lines = CapturedLines(bytes);
      ASSERT_EQ(lines.GetCount(), expected.size());
      for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(lines[i].ToStdWstring() == expected[i]) << "line " << i;
    }
  }
}

// In a child whose address space is held to 64 MB above what it uses, a stream whose lines do
// not fit leaves none of them behind, and the lines appended before it stay. Many short lines
// take the room for the array at once; long ones run out while they are read. The child exits
// with 20 when the result is not kOutOfMemory and 30 when the lines are not the earlier one.
TEST(CapturedLinesTest, StreamTooLargeToHoldLeavesNoneOfItsLines) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "AddressSanitizer reports a failed allocation as a fatal error instead of "
                  "throwing std::bad_alloc";
#endif
  const std::string longLine = std::string(1000, 'x') + "\n";
  const struct {
    const char* name;
    std::string line;
    size_t count;
  } cases[] = {{"short lines", "y\n", size_t(8) << 20}, {"long lines", longLine, 40000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int fd = memfd_create("captured-lines-test", MFD_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::string bytes;
    for (size_t i = 0; i < c.count; ++i) bytes += c.line;
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    bytes = std::string();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      long pages = 0;
      FILE* statm = std::fopen("/proc/self/statm", "r");
      if (statm == nullptr || std::fscanf(statm, "%ld", &pages) != 1) _exit(2);
      std::fclose(statm);
      const rlim_t room = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(64) << 20);
      const rlimit addressSpace{room, room};
      if (setrlimit(RLIMIT_AS, &addressSpace) != 0) _exit(3);
      wxArrayString lines;
      lines.Add("earlier");
      if (AppendCapturedLines(fd, lines) != CapturedLinesResult::kOutOfMemory) _exit(20);
      if (lines.GetCount() != 1 || lines[0] != "earlier") _exit(30);
      _exit(0);
    }
    close(fd);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

}  // namespace
