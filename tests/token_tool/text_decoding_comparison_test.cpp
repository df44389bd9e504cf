#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "replacement_reference.h"
#include "text_decoding.h"

namespace {

using namespace std::string_literals;

// An overlong three- or four-byte form (E0 80-9F, F0 80-8F) in text read as UTF-8: the one
// kind of input that the library's decoder took (and wrote back in its shortest form) and the
// byte decoder refuses.
bool HoldsOverlongForm(const std::string& bytes) {
  if (bytes.compare(0, 2, "\xFF\xFE") == 0 || bytes.compare(0, 2, "\xFE\xFF") == 0 ||
      bytes.compare(0, 4, "\0\0\xFE\xFF"s) == 0) {
    return false;
  }
  for (size_t i = 0; i + 1 < bytes.size(); ++i) {
    const unsigned char lead = bytes[i];
    const unsigned char next = bytes[i + 1];
    if ((lead == 0xE0 && next >= 0x80 && next <= 0x9F) ||
        (lead == 0xF0 && next >= 0x80 && next <= 0x8F)) {
      return true;
    }
  }
  return false;
}

bool Decodes(const std::string& bytes) {
  std::string utf8 = bytes;
  return DecodeTextToUtf8(utf8);
}

// Both decoders on the bytes; they must agree, except that an overlong form is refused now.
::testing::AssertionResult DecodesAsTheReference(const std::string& bytes) {
  wxString expected;
  const bool referenceValid = reference::DecodeTextBytes(bytes.data(), bytes.size(), expected);
  std::string utf8 = bytes;
  const bool valid = DecodeTextToUtf8(utf8);
  if (referenceValid && !valid && HoldsOverlongForm(bytes)) return ::testing::AssertionSuccess();
  if (valid != referenceValid) {
    return ::testing::AssertionFailure()
           << "valid " << valid << ", the reference " << referenceValid;
  }
  const wxScopedCharBuffer expectedUtf8 = expected.utf8_str();
  if (valid && utf8 != std::string(expectedUtf8.data(), expectedUtf8.length())) {
    return ::testing::AssertionFailure() << "the UTF-8 differs";
  }
  return ::testing::AssertionSuccess();
}

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (unsigned char byte : bytes) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
    hex += ' ';
  }
  return hex;
}

TEST(TextDecodingComparisonTest, EveryOneAndTwoByteTextDecodesAsTheReference) {
  for (int first = 0; first < 256; ++first) {
    ASSERT_TRUE(DecodesAsTheReference(std::string(1, char(first)))) << first;
    for (int second = 0; second < 256; ++second) {
      const std::string bytes = {char(first), char(second)};
      ASSERT_TRUE(DecodesAsTheReference(bytes)) << Hex(bytes);
    }
  }
}

TEST(TextDecodingComparisonTest, OverlongFormsAreRefused) {
  for (const std::string& bytes : {"\xE0\x80\x80"s, "\xE0\x9F\xBF"s, "\xF0\x80\x80\x80"s,
                                   "\xF0\x8F\xBF\xBF"s, "\xEF\xBB\xBF\xE0\x80\xAF"s}) {
    EXPECT_FALSE(Decodes(bytes)) << Hex(bytes);
  }
  // The shortest forms next to them are text.
  for (const std::string& bytes : {"\xE0\xA0\x80"s, "\xF0\x90\x80\x80"s, "\xF4\x8F\xBF\xBF"s}) {
    EXPECT_TRUE(Decodes(bytes)) << Hex(bytes);
  }
}

// Bytes that make or break each encoding: marks, lead and continuation bytes, surrogate
// halves in both byte orders, NUL and ASCII.
const std::vector<std::string> kPieces = {
    "a",
    "\0"s,
    "\n",
    "\r\n",
    "\x7F",
    "\x80",
    "\xBF",
    "\xC2",
    "\xDF",
    "\xE0",
    "\xED",
    "\xEF",
    "\xF0",
    "\xF4",
    "\xF5",
    "\xFF",
    "\xC3\xA9",
    "\xE2\x82\xAC",
    "\xF0\x9F\x98\x80",
    "\xED\xA0\x80",
    "\xF4\x90\x80\x80",
    "\xD8"s,
    "\xDC"s,
    "\0\xD8"s,
    "\x3D\xD8\x00\xDE"s,
    "\x00\xDC"s,
    "\x11\0"s,
    "\0\x11"s,
    "\xA0",
    "\x90",
    "\x8F",
};
const std::vector<std::string> kMarks = {
    "", "", "\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF", "\xFF\xFE\0\0"s, "\0\0\xFE\xFF"s,
};

TEST(TextDecodingComparisonTest, GeneratedTextsDecodeAsTheReference) {
  std::mt19937 random(4711);
  for (int trial = 0; trial < 100000; ++trial) {
    std::string bytes = kMarks[random() % kMarks.size()];
    const size_t count = random() % 12;
    for (size_t i = 0; i < count; ++i) bytes += kPieces[random() % kPieces.size()];
    ASSERT_TRUE(DecodesAsTheReference(bytes)) << "trial " << trial << ": " << Hex(bytes);
  }
}

}  // namespace
