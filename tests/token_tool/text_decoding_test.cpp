/*
 * Checks DecodeTextToUtf8 against a table of byte strings, where each case gives the input,
 * whether the call must succeed and, on success, the code points the buffer must then hold. The
 * call rewrites its argument, so the loop hands it a copy of the case's bytes and reads the result
 * back through CodePoints. The cases cover empty input, UTF-8 with and without a byte order mark,
 * UTF-16 and UTF-32 in both byte orders picked by their mark, and malformed input of each width,
 * which must be refused.
 */
#include "text_decoding.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/string.h>

namespace {

// The text field is compared only when valid is true, so refused cases leave it empty.
struct DecodingCase {
  const char* what;
  std::string bytes;
  bool valid;
  std::u32string text;  // the decoded code points when valid
};

// Compares by character rather than by byte, so each case's expected text can be written as a U""
// literal whatever the encoding of its input.
std::u32string CodePoints(const std::string& utf8) {
  const wxString text = wxString::FromUTF8(utf8.data(), utf8.size());
  std::u32string points;
  for (wxString::const_iterator it = text.begin(); it != text.end(); ++it) {
    points.push_back(char32_t((*it).GetValue()));
  }
  return points;
}

TEST(TextDecodingTest, ByteOrderMarkSelectsTheEncodingAndInvalidBytesFail) {
  using namespace std::string_literals;
  // The UTF-32 LE mark begins with the UTF-16 LE mark, so the "mark wins" case checks that the
  // longer mark is tried first, and a mark with nothing after it must decode to empty text.
  const std::vector<DecodingCase> cases = {
      {"no bytes", "", true, U""},
      {"one byte", "a", true, U"a"},
      {"plain UTF-8, line ends untouched", "a\r\nb\nc\r", true, U"a\r\nb\nc\r"},
      {"UTF-8 without mark", "caf\xC3\xA9", true, U"caf\u00E9"},
      {"UTF-8 mark is dropped", "\xEF\xBB\xBFx", true, U"x"},
      {"only a UTF-8 mark", "\xEF\xBB\xBF", true, U""},
      {"UTF-16 LE",
       "\xFF\xFE"
       "a\0\r\0\n\0\xE9\0"s,
       true, U"a\r\n\u00E9"},
      {"UTF-16 BE",
       "\xFE\xFF"
       "\0a\0\xE9"s,
       true, U"a\u00E9"},
      {"UTF-16 LE surrogate pair", "\xFF\xFE\x3D\xD8\x00\xDE"s, true, U"\U0001F600"},
      {"only a UTF-16 mark", "\xFE\xFF", true, U""},
      {"UTF-32 BE", "\0\0\xFE\xFF\0\0\0a\0\x01\xF6\x00"s, true, U"a\U0001F600"},
      {"UTF-32 LE mark wins over UTF-16 LE",
       "\xFF\xFE\0\0"
       "a\0\0\0"s,
       true, U"a"},
      {"only a UTF-32 LE mark", "\xFF\xFE\0\0"s, true, U""},
      {"embedded NUL", "a\0b"s, true, U"a\0b"s},
      {"lone E9", "caf\xE9", false, U""},
      {"single byte FF", "\xFF", false, U""},
      {"overlong NUL", "\xC0\x80", false, U""},
      {"UTF-8 encoded surrogate", "\xED\xA0\x80", false, U""},
      {"UTF-8 beyond U+10FFFF", "\xF4\x90\x80\x80", false, U""},
      {"truncated UTF-8 sequence", "a\xC3", false, U""},
      {"truncated UTF-16",
       "\xFF\xFE"
       "a\0b"s,
       false, U""},
      {"UTF-16 lone high surrogate",
       "\xFF\xFE\x00\xD8"
       "a\0"s,
       false, U""},
      {"UTF-16 lone low surrogate", "\xFE\xFF\xDC\x00"s, false, U""},
      {"UTF-16 high surrogate at the end",
       "\xFF\xFE"
       "a\0\x00\xD8"s,
       false, U""},
      {"truncated UTF-32", "\0\0\xFE\xFF\0\0\0"s, false, U""},
      {"UTF-32 surrogate", "\xFF\xFE\0\0\x00\xD8\0\0"s, false, U""},
      {"UTF-32 beyond U+10FFFF", "\0\0\xFE\xFF\0\x11\0\0"s, false, U""},
  };
  for (const DecodingCase& testCase : cases) {
    SCOPED_TRACE(testCase.what);
    // Copied because the call rewrites the string it is given.
    std::string bytes = testCase.bytes;
    EXPECT_EQ(DecodeTextToUtf8(bytes), testCase.valid);
    // Only accepted input is compared, since nothing here fixes what a refused call leaves in the
    // buffer.
    if (testCase.valid) {
      EXPECT_EQ(CodePoints(bytes), testCase.text);
    }
  }
}

}  // namespace
