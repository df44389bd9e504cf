/*
 * Checks the basic state of Vorlandt: a new object has empty token and built-in tables and
 * recursion depth 10, SetToken replaces entries by exact, case-sensitive name, each table clears
 * on its own, and SetRecursion clamps its argument and reports through the callback only when the
 * stored depth changes.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_test_support.h"
#include "vorlandt.h"

namespace {

using file_test::CapturedMessages;
using file_test::Message;

TEST(TokenProcessorTest, NewObjectIsEmptyAtDepthTenAndSilent) {
  Vorlandt vorlandt;
  EXPECT_EQ(vorlandt.GetTokenCount(), 0u);
  EXPECT_EQ(vorlandt.GetBuiltinTokenCount(), 0u);
  EXPECT_EQ(vorlandt.GetRecursion(), 10u);
  // Without a callback a change is made, and reported to no one.
  file_test::ClearMessages();
  vorlandt.SetRecursion(0);
  EXPECT_EQ(vorlandt.GetRecursion(), 0u);
  vorlandt.SetCallback(file_test::CaptureMessage);
  // Setting nullptr after a callback removes it, so the change to 5 is not captured.
  vorlandt.SetCallback(nullptr);
  vorlandt.SetRecursion(5);
  EXPECT_EQ(CapturedMessages(), std::vector<Message>());
}

TEST(TokenProcessorTest, TokensAreSetByExactNameAndTheTablesClearSeparately) {
  Vorlandt vorlandt;
  vorlandt.SetToken("A", "first");
  vorlandt.SetToken("A", "second");
  // Names are case-sensitive: "a" is a second entry beside "A".
  vorlandt.SetToken("a", "lower");
  vorlandt.SetBuiltinToken("A", "builtin");
  EXPECT_EQ(vorlandt.GetTokenCount(), 2u);
  EXPECT_EQ(vorlandt.GetBuiltinTokenCount(), 1u);

  vorlandt.ClearBuiltinTokens();
  wxString value;
  // The token table is searched with the built-in table empty, so "second" comes from the token
  // table alone.
  EXPECT_TRUE(vorlandt.FindToken("A", value));
  EXPECT_EQ(value, "second");
  EXPECT_EQ(vorlandt.GetTokenCount(), 2u);

  vorlandt.SetBuiltinToken("B", "builtin");
  vorlandt.ClearTokens();
  EXPECT_EQ(vorlandt.GetTokenCount(), 0u);
  EXPECT_EQ(vorlandt.GetBuiltinTokenCount(), 1u);
}

TEST(TokenProcessorTest, SetRecursionClampsAndReportsOnlyAChange) {
  struct Case {
    std::uint32_t depth;
    unsigned stored;
  };
  // Depths above 256 store 256, as 257 and 4294967295 show; 10 equals the starting depth, so that
  // case logs nothing.
  const Case cases[] = {{256, 256}, {257, 256}, {4294967295u, 256}, {0, 0}, {10, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    Vorlandt vorlandt;
    vorlandt.SetCallback(file_test::CaptureMessage);
    file_test::ClearMessages();
    vorlandt.SetRecursion(c.depth);
    EXPECT_EQ(vorlandt.GetRecursion(), c.stored);
    const std::vector<Message> expected =
        c.stored == 10 ? std::vector<Message>()
                       : std::vector<Message>{{200, "Vorlandt: Changed recursion from set 10 to " +
                                                        std::to_string(c.stored) + "."}};
    EXPECT_EQ(CapturedMessages(), expected);
  }
}

}  // namespace
