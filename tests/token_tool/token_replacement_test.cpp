/*
 * Checks how Vorlandt's ReplaceTokens swaps each %name% reference in a text for the value the
 * tables hold under that name, and how FindToken looks a name up. The fixture fills the token
 * table once per test, and SetBuiltinToken adds entries that win over it. A value that is found is
 * expanded again one depth deeper until the recursion limit, where the text comes back as given.
 * References are matched in the order a left-to-right scan finds them, so the '%' left over from
 * an unknown name can open the next reference.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vorlandt.h"

namespace {

struct ReplacementCase {
  const char* description;
  wxString text;
  wxString expected;
  // The limit handed to SetRecursion before the case runs; 0 leaves every reference in place.
  unsigned recursion;
};

class TokenReplacementTest : public ::testing::Test {
 protected:
  TokenReplacementTest() {
    vorlandt.SetToken("A", "x");
    vorlandt.SetToken("E", "");
    vorlandt.SetToken("P", "%B");
    vorlandt.SetToken("S", "x%S%");
    vorlandt.SetToken("A\tB", "tab");
    vorlandt.SetToken("A\nB", "line");
  }

  Vorlandt vorlandt;
};

TEST_F(TokenReplacementTest, ReplacesReferencesAsTheScanFindsThem) {
  const std::vector<ReplacementCase> cases = {
      {"empty text", "", "", 10},
      {"no percent sign", "plain text\n", "plain text\n", 10},
      {"recursion 0 replaces nothing", "%A%", "%A%", 0},
      {"two percent signs", "%%", "%%", 10},
      {"three percent signs", "%%%", "%%%", 10},
      {"the second '%' opens the reference", "%%A%%", "%x%", 10},
      {"blank after the opening '%'", "% A%", "% A%", 10},
      {"blank inside the name", "%A B%", "%A B%", 10},
      {"percentages", "50% of 100%", "50% of 100%", 10},
      {"tab in a name", "<%A\tB%>", "<tab>", 10},
      {"line feed in a name", "<%A\nB%>", "<line>", 10},
      {"unknown name with a tab", "%X\tY%", "%X\tY%", 10},
      {"empty value disappears", "a%E%b", "ab", 10},
      {"closing '%' of an unknown name opens the next", "%X%A%", "%Xx", 10},
      {"unknown name, blank, reference", "%X% %A%", "%X% x", 10},
      {"unknown name right before a reference", "%X%%A%", "%X%x", 10},
      {"unknown name after a reference", "%A%B%", "xB%", 10},
      {"no reference across the edge of a value", "%P%C%", "%BC%", 10},
      {"self reference, recursion 10", "%S%", wxString('x', 10) + "%S%", 10},
      {"self reference, recursion 1", "%S%", "x%S%", 1},
      {"self reference, recursion 2", "%S%", "xx%S%", 2},
      {"names are case-sensitive", "%a%", "%a%", 10},
      {"text around references", "[%A%|%E%|%A%]", "[x||x]", 10},
  };
  for (const ReplacementCase& c : cases) {
    // The fixture object is shared by every case, so each case sets its own limit instead of
    // inheriting the last one.
    vorlandt.SetRecursion(c.recursion);
    // Every case starts at depth 0. For the self reference with limit 2, %S% becomes x plus its
    // value expanded at depth 1, where %S% becomes the value at depth 2, which comes back as
    // given: xx%S%.
    EXPECT_EQ(vorlandt.ReplaceTokens(c.text, 0), c.expected) << c.description;
  }
}

TEST_F(TokenReplacementTest, DepthAtTheLimitReturnsTheTextAsGiven) {
  EXPECT_EQ(vorlandt.ReplaceTokens("%A%", 10), "%A%");
  // With no SetRecursion call, these two lines show that depth 10 is the cut-off and depth 9 still
  // replaces.
  EXPECT_EQ(vorlandt.ReplaceTokens("%A%", 9), "x");
}

TEST_F(TokenReplacementTest, BuiltinTokensComeFirst) {
  vorlandt.SetBuiltinToken("A", "builtin");
  vorlandt.SetBuiltinToken("FILE_NAME", "/tmp/f.txt");
  EXPECT_EQ(vorlandt.ReplaceTokens("%A% %FILE_NAME% %E%.", 0), "builtin /tmp/f.txt .");
}

TEST_F(TokenReplacementTest, ValuesAreExpandedWithTheTablesAsTheyStandNow) {
  vorlandt.SetToken("OUTER", "<%INNER%>");
  // INNER is not yet set, so the value keeps its reference; the second call shows that nothing
  // from the first result is kept.
  EXPECT_EQ(vorlandt.ReplaceTokens("%OUTER%", 0), "<%INNER%>");
  vorlandt.SetToken("INNER", "%A%");
  EXPECT_EQ(vorlandt.ReplaceTokens("%OUTER%", 0), "<x>");
}

TEST_F(TokenReplacementTest, NonAsciiNamesAndValues) {
  vorlandt.SetToken(wxString::FromUTF8("n\xC3\xA4me"), wxString::FromUTF8("\xE2\x82\xAC"));
  EXPECT_EQ(vorlandt.ReplaceTokens(wxString::FromUTF8("1 %n\xC3\xA4me%"), 0),
            wxString::FromUTF8("1 \xE2\x82\xAC"));
}

TEST_F(TokenReplacementTest, LongTextWithManyReferences) {
  wxString text;
  wxString expected;
  for (int i = 0; i < 10000; ++i) {
    text += "line %A% and %E%%X%\n";
    expected += "line x and %X%\n";
  }
  EXPECT_EQ(vorlandt.ReplaceTokens(text, 0), expected);
}

TEST(FindTokenTest, LooksUpBuiltinsThenTokensAndLeavesTheValueWhenMissing) {
  Vorlandt vorlandt;
  vorlandt.SetToken("T", "user");
  vorlandt.SetToken("B", "user");
  vorlandt.SetBuiltinToken("B", "builtin");
  wxString value = "unchanged";
  // Lookup is case-sensitive, and a miss leaves the output argument untouched.
  EXPECT_FALSE(vorlandt.FindToken("t", value));
  EXPECT_EQ(value, "unchanged");
  EXPECT_TRUE(vorlandt.FindToken("T", value));
  EXPECT_EQ(value, "user");
  EXPECT_TRUE(vorlandt.FindToken("B", value));
  EXPECT_EQ(value, "builtin");
}

}  // namespace
