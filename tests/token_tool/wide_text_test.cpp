#include "wide_text.h"

#include <string>

#include <gtest/gtest.h>

#include "utf8_validation.h"

namespace {

TEST(WideTextTest, TextBecomesUtf8WithoutMarkAndComesBackAsItWas) {
  const std::string utf8 = "caf\xC3\xA9\r\n\xE2\x82\xAC \xF0\x9F\x98\x80";
  std::string bytes = "kept ";
  EXPECT_TRUE(AppendAsUtf8(wxString::FromUTF8(utf8), bytes));
  EXPECT_EQ(bytes, "kept " + utf8);
  EXPECT_EQ(TextFromUtf8(bytes.data() + 5, bytes.size() - 5), wxString::FromUTF8(utf8));

  bytes.clear();
  EXPECT_TRUE(AppendAsUtf8(wxString(), bytes));
  EXPECT_EQ(bytes, "");
  EXPECT_EQ(TextFromUtf8(bytes.data(), 0), wxString());
}

// A character without a UTF-8 form is told apart: it is written in the pattern of lead and
// continuation bytes, which no UTF-8 reader accepts, and reads back as the same character.
TEST(WideTextTest, CharactersWithoutUtf8FormKeepAFormOfTheirOwn) {
  for (const wxUint32 value : {0xD800u, 0xDFFFu, 0x110000u, 0x3FFFFFFu, 0x7FFFFFFFu}) {
    SCOPED_TRACE(value);
    wxString text = "a";
    text += wxUniChar(value);
    text += "b";
    std::string bytes;
    EXPECT_FALSE(AppendAsUtf8(text, bytes));
    EXPECT_FALSE(IsValidUtf8(bytes.data(), bytes.size()));
    EXPECT_TRUE(TextFromUtf8(bytes.data(), bytes.size()) == text);
  }
}

}  // namespace
