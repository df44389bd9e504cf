/*
 * Compares Vorlandt's token replacement with reference::ReplaceTokens on hand-written and seeded
 * random texts. ComparisonTest keeps the engine and the reference's WideTables in step through its
 * Set and Clear helpers, so every check starts from the same tables. SameAsReference runs both the
 * wide ReplaceTokens and the byte-level ReplaceTokenBytes on one text and depth and requires each
 * to equal the reference, while RewriteSameAsReference checks a whole-file rewrite. The random
 * tests first probe with a bound of 1 << 20 bytes and skip any text whose replacement is reported
 * as too large.
 */
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_test_support.h"
#include "file_util.h"
#include "replacement_reference.h"
#include "vorlandt.h"

namespace {

using namespace std::string_literals;

wxString Wx(const std::string& text) {
  return wxString::FromUTF8(text.data(), text.size());
}

// Uses the buffer's length, so embedded NUL bytes stay in the result.
std::string Utf8(const wxString& text) {
  const wxScopedCharBuffer bytes = text.utf8_str();
  return std::string(bytes.data(), bytes.length());
}

// A Vorlandt object and the reference's tables, always set alike.
class ComparisonTest : public file_test::FileTest {
 protected:
  void SetToken(const std::string& name, const std::string& value) {
    vorlandt.SetToken(Wx(name), Wx(value));
    tables.tokens[Wx(name)] = Wx(value);
  }
  void SetBuiltinToken(const std::string& name, const std::string& value) {
    vorlandt.SetBuiltinToken(Wx(name), Wx(value));
    tables.builtins[Wx(name)] = Wx(value);
  }
  void SetRecursion(unsigned depth) {
    vorlandt.SetRecursion(depth);
    // Copies back the depth the engine stored after clamping, so both sides use the same limit.
    tables.recursion = vorlandt.GetRecursion();
  }
  void Clear() {
    vorlandt.ClearTokens();
    vorlandt.ClearBuiltinTokens();
    tables.tokens.clear();
    tables.builtins.clear();
  }

  // The engine's result for the text, through the wide interface and on the bytes, against
  // the reference's; false (with the reason) when they differ.
  ::testing::AssertionResult SameAsReference(const std::string& text, unsigned depth) {
    const wxString expected = reference::ReplaceTokens(tables, Wx(text), depth);
    const wxString wide = vorlandt.ReplaceTokens(Wx(text), depth);
    if (wide != expected) {
      return ::testing::AssertionFailure() << "ReplaceTokens gives \"" << Utf8(wide)
                                           << "\", the reference \"" << Utf8(expected) << "\"";
    }
    ReplacedText replaced;
    // The size limit comes from ReplacementBound of the input length; any result other than
    // kReplaced fails the check.
    if (vorlandt.ReplaceTokenBytes(text, depth, ReplacementBound(text.size()), replaced) !=
        ReplacementResult::kReplaced) {
      return ::testing::AssertionFailure() << "the bytes were not replaced";
    }
    const std::string bytes =
        replaced.bytes ? std::string(replaced.bytes.get(), replaced.size) : text;
    if (bytes != Utf8(expected)) {
      return ::testing::AssertionFailure()
             << "the bytes give \"" << bytes << "\", the reference \"" << Utf8(expected) << "\"";
    }
    return ::testing::AssertionSuccess();
  }

  // The rewrite of a file holding the text writes the reference's result.
  ::testing::AssertionResult RewriteSameAsReference(const std::string& text) {
    WriteFile(Path("in.txt"), text);
    // The rewrite's FILE_NAME built-in is the input's file name, so the reference is given the
    // same entry.
    tables.builtins["FILE_NAME"] = "in.txt";
    // The reference runs at depth 0, so the rewrite must match that result.
    const std::string expected = Utf8(reference::ReplaceTokens(tables, Wx(text), 0));
    if (!vorlandt.ReplaceFromToFile(Wx(Path("in.txt")), Wx(Path("out.txt")), nullptr)) {
      return ::testing::AssertionFailure() << "the rewrite failed";
    }
    const std::string written = ReadFile(Path("out.txt"));
    if (written != expected) {
      return ::testing::AssertionFailure()
             << "the rewrite writes \"" << written << "\", the reference \"" << expected << "\"";
    }
    return ::testing::AssertionSuccess();
  }

  reference::WideTables tables;
};

TEST_F(ComparisonTest, HandCasesGiveTheReferenceResult) {
  SetToken("A", "x");
  SetToken("E", "");
  SetToken("P", "%B");
  SetToken("S", "x%S%");
  SetToken("N", "<%A%|%P%|%X%>");
  SetToken("A\tB", "tab");
  SetToken("n\xC3\xA4me", "\xE2\x82\xAC%A%");
  SetToken("\xE5\x90\x8D", "%n\xC3\xA4me%!");
  // A built-in and a token both named A test which table wins, in both implementations.
  SetBuiltinToken("A", "builtin");
  // Names of 63 bytes and more share one mark of their length in a table.
  SetBuiltinToken(std::string(70, 'L'), "long");
  const std::vector<std::string> texts = {
      "%" + std::string(70, 'L') + "%",
      "%" + std::string(64, 'L') + "%",
      "",
      "plain",
      "%",
      "%%",
      "%%%",
      "%%A%%",
      "% A%",
      "%A B%",
      "% x%",
      "50% of 100%",
      "%X%A%",
      "%X% %A%",
      "%X%%A%",
      "%A%B%",
      "%P%C%",
      "%S%",
      "%N%",
      "a%E%b",
      "<%A\tB%>",
      "%A\nB%",
      "x\r\n%A%\r\n%S%\r\n",
      "%n\xC3\xA4me% %\xE5\x90\x8D%",
      "caf\xC3\xA9 %\xC3\xA9% %%\xC3\xA9%",
      "%A%%A%%A%",
      "%%%A%%%",
      "% %A% %",
  };
  for (unsigned recursion : {0u, 1u, 2u, 10u, 256u}) {
    SetRecursion(recursion);
    for (const std::string& text : texts) {
      // Depths 0, 1, one below and equal to the set recursion; for recursion 0 the third is 0
      // rather than wrapping to the largest unsigned value.
      for (unsigned depth : {0u, 1u, recursion == 0 ? 0u : recursion - 1, recursion}) {
        EXPECT_TRUE(SameAsReference(text, depth))
            << "text \"" << text << "\", recursion " << recursion << ", depth " << depth;
      }
    }
  }
}

// Pieces of text and of values: markers whole and broken, names known and unknown, blanks,
// line ends and characters beyond ASCII.
const std::vector<std::string> kPieces = {
    "%",           "%",          "%",
    " ",           "%%",         "% x%",
    "A",           "B",          "AB",
    "x",           "\t",         "\n",
    "\r\n",        "\xC3\xA4",   "\xE5\x90\x8D",
    "%A%",         "%B%",        "%AB%",
    "%S%",         "%E%",        "%NOPE%",
    "%FILE_NAME%", "%\xC3\xA4%", "%A\tB%",
    "50% ",        "%%A%",       "\xF0\x9F\x98\x80",
};
// Names the random tables may define; several of them also appear inside markers in kPieces.
const std::vector<std::string> kNames = {"A", "B", "AB", "S", "E", "\xC3\xA4", "A\tB", "FILE_NAME"};

// Every entry of kPieces is equally likely, so "%", listed three times, comes three times as often
// as any other piece.
std::string RandomText(std::mt19937& random, size_t maxPieces) {
  std::string text;
  const size_t count = std::uniform_int_distribution<size_t>(0, maxPieces)(random);
  for (size_t i = 0; i < count; ++i) {
    text += kPieces[std::uniform_int_distribution<size_t>(0, kPieces.size() - 1)(random)];
  }
  return text;
}

TEST_F(ComparisonTest, GeneratedTextsGiveTheReferenceResult) {
  std::mt19937 random(20240611);
  const unsigned recursions[] = {0, 1, 2, 3, 10, 256};
  for (int trial = 0; trial < 3000; ++trial) {
    Clear();
    for (const std::string& name : kNames) {
      // Each name becomes a token in about two trials of three and, independently, a built-in in
      // one of eight.
      if (random() % 3 != 0) SetToken(name, RandomText(random, 4));
      if (random() % 8 == 0) SetBuiltinToken(name, RandomText(random, 3));
    }
    SetRecursion(recursions[random() % 6]);
    const std::string text = RandomText(random, 30);
    // Depth is 0 in about three trials of four and is otherwise uniform over 0..recursion+1, one
    // beyond the set recursion.
    const unsigned depth = random() % 4 == 0 ? unsigned(random() % (tables.recursion + 2)) : 0;
    // Values that refer to each other twice over double at every level; such a text is the
    // size bound's business, and the reference would not finish it.
    ReplacedText probe;
    if (vorlandt.ReplaceTokenBytes(text, depth, 1 << 20, probe) == ReplacementResult::kTooLarge) {
      continue;
    }
    ASSERT_TRUE(SameAsReference(text, depth))
        << "trial " << trial << ": text \"" << text << "\", recursion " << tables.recursion
        << ", depth " << depth;
  }
}

TEST_F(ComparisonTest, GeneratedFilesAreRewrittenAsTheReferenceReplaces) {
  std::mt19937 random(77);
  for (int trial = 0; trial < 200; ++trial) {
    Clear();
    for (const std::string& name : kNames) {
      if (random() % 3 != 0) SetToken(name, RandomText(random, 3));
    }
    // Only recursion 10 or 2 here, with no built-ins besides the FILE_NAME the rewrite sets.
    SetRecursion(random() % 2 == 0 ? 10 : 2);
    const std::string text = RandomText(random, 40);
    ReplacedText probe;
    if (vorlandt.ReplaceTokenBytes(text, 0, 1 << 20, probe) == ReplacementResult::kTooLarge) {
      continue;
    }
    ASSERT_TRUE(RewriteSameAsReference(text)) << "trial " << trial << ": text \"" << text << "\"";
  }
}

TEST_F(ComparisonTest, RecursionLimitAtZeroOneAndTheMaximum) {
  SetToken("S", "x%S%");
  // C refers to S twice, so each expansion level doubles the work.
  SetToken("C", "%S%%S%");
  for (unsigned recursion : {0u, 1u, 256u}) {
    SetRecursion(recursion);
    for (const std::string& text : {"%S%"s, "a %S% b %C%"s, "%%S%%"s}) {
      EXPECT_TRUE(SameAsReference(text, 0)) << text << ", recursion " << recursion;
    }
  }
  SetRecursion(256);
  // At recursion 256, S expands 256 times, each adding an x, and the last %S% is left as it is.
  EXPECT_EQ(Utf8(vorlandt.ReplaceTokens("%S%", 0)), std::string(256, 'x') + "%S%");
}

}  // namespace
