#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "condition_evaluator.h"
#include "conditional_blocks.h"
#include "conditional_reference.h"
#include "file_util.h"
#include "generated_cases.h"
#include "scoped_temp_dir.h"
#include "vorlandt.h"

namespace {

// The tokens of the cases below: A is true, B false, C "0", D empty (true), F "FALSE",
// Z "00" (true), and a token whose name holds a comma.
const std::vector<reference::TokenPair> kTokens = {
    {"A", "1"}, {"B", "false"}, {"C", "0"}, {"D", ""}, {"F", "FALSE"}, {"Z", "00"}, {"B,A", "yes"},
};

TokenMap TokenTable(const std::vector<reference::TokenPair>& pairs) {
  TokenMap table;
  for (const reference::TokenPair& pair : pairs) table[pair.name] = pair.value;
  return table;
}

struct BlockCase {
  const char* text;
  const char* expected;
  bool resolved;
};

struct BlockOutcome {
  bool resolved;
  wxString text;
};

std::string Utf8(const wxString& text) {
  const wxScopedCharBuffer utf8 = text.utf8_str();
  return std::string(utf8.data(), utf8.length());
}

// The resolver on the text's bytes, the result read back as wide text.
BlockOutcome Resolve(const wxString& text, const TokenMap& tokens = TokenTable(kTokens)) {
  std::string bytes = Utf8(text);
  BlockOutcome outcome = {false, wxString()};
  outcome.resolved = ProcessConditionalBlocks(bytes, tokens);
  outcome.text = wxString::FromUTF8(bytes.data(), bytes.size());
  if (outcome.text.empty() && !bytes.empty()) outcome.text = "(not UTF-8)";
  return outcome;
}

BlockOutcome ResolveByReference(const wxString& text) {
  BlockOutcome outcome = {false, text};
  outcome.resolved = reference::ProcessConditionalBlocks(outcome.text, kTokens);
  return outcome;
}

std::string Visible(const wxString& text) {
  std::string shown;
  for (wxUniChar c : text) {
    if (c == '\n') {
      shown += "\\n";
    } else if (c == '\r') {
      shown += "\\r";
    } else if (c.GetValue() < 0x80) {
      shown += static_cast<char>(c.GetValue());
    } else {
      shown += "\\u{" + std::to_string(c.GetValue()) + "}";
    }
  }
  return shown;
}

void ExpectCases(const std::vector<BlockCase>& cases) {
  for (const BlockCase& c : cases) {
    const BlockOutcome got = Resolve(c.text);
    const BlockOutcome model = ResolveByReference(c.text);
    EXPECT_EQ(got.resolved, c.resolved) << Visible(c.text);
    EXPECT_EQ(Visible(got.text), Visible(c.expected)) << Visible(c.text);
    EXPECT_EQ(model.resolved, c.resolved) << "reference: " << Visible(c.text);
    EXPECT_EQ(Visible(model.text), Visible(c.expected)) << "reference: " << Visible(c.text);
  }
}

TEST(ConditionalBlocksTest, ResolvesBlocksAsDocumented) {
  ExpectCases({
      {"no markers\n", "no markers\n", true},
      {"%ELSE%\n%ENDIF%\n", "%ELSE%\n%ENDIF%\n", true},
      {"%IF%%A%\nyes\n%ELSE%\nno\n%ENDIF%\nnext", "yes\nnext", true},
      {"%IF%%B%\nyes\n%ELSE%\nno\n%ENDIF%\nnext", "no\nnext", true},
      {"%IF%%F%\nyes\n%ELSE%\nno\n%ENDIF%\nnext", "no\nnext", true},
      {"%IF%%C%\nyes\n%ELSE%\nno\n%ENDIF%\nnext", "no\nnext", true},
      {"%IF%%NONE%\nyes\n%ELSE%\nno\n%ENDIF%\nnext", "no\nnext", true},
      {"%IF%%D%\nyes\n%ELSE%\nno\n%ENDIF%\nnext", "yes\nnext", true},
      {"%IF%%Z%\nyes\n%ELSE%\nno\n%ENDIF%\nnext", "yes\nnext", true},
      {"%IF%%A%\r\nyes\r\n%ENDIF%\r\nnext", "yes\r\nnext", true},
      {"%IF%%B%\r\nyes\r\n%ELSE%\r\nno\r\n%ENDIF%\r\nnext", "no\r\nnext", true},
      {"%IF%%A%\ryes\r%ENDIF%\rnext", "yes\rnext", true},
      {"%IF%%A%\n\ryes\n%ENDIF%\n\rnext", "\ryes\n\rnext", true},
      {"%IF%%A% note\nyes\n%ENDIF% note\nnext", "yes\nnext", true},
      {"%IF%%B%\nyes\n%ELSE% note\nno\n%ENDIF%\nnext", "no\nnext", true},
      {"  %IF%%A%\n  yes\n  %ENDIF%\nnext", "    yes\n  next", true},
      {"x%IF%%A%\ny\n%ENDIF%\nz", "xy\nz", true},
      {"x%IF%%B%\ny\n%ENDIF%\nz", "xz", true},
      {"%IF%skipped%A%\nyes\n%ENDIF%\n", "yes\n", true},
      {"%IF%%A%\n%IF%%B%\nab\n%ENDIF%\na\n%ENDIF%\n", "a\n", true},
      {"%IF%%B%\n%IF%%A%\nab\n%ENDIF%\na\n%ENDIF%\n", "", true},
      {"%IF%%A%\nx\n%ENDIF%\n%ENDIF%\n", "x\n%ENDIF%\n", true},
      {"%IF%%A%\n1\n%ENDIF%\n%IF%%B%\n2\n%ELSE%\n3\n%ENDIF%\nend\n", "1\n3\nend\n", true},
      {"%IF%%A%\nlast line without end\n%ENDIF%", "last line without end\n", true},
      // The nested %ENDIF% shares its last '%' with the outer %ELSE%: the cut takes that
      // '%', so the nested block ends at a later %ENDIF% in the next pass.
      {"%IF%%A%\n%IF%%A%\ny\n%ENDIF%ELSE%\nz\n%ENDIF%\nrest %ENDIF%\n", "y\n%ENDIFrest ", true},
      // A cut joins "%" and "IF%..." into a new block, resolved by the next pass.
      {"%%IF%%A%\n%ENDIF%\nIF%%A%\nj\n%ENDIF%\n", "j\n", true},
      {"%ENDIF%\n%IF%%A%\nx\n%ENDIF%\n", "%ENDIF%\n%IF%%A%\nx\n%ENDIF%\n", false},
      {"%IF%%A%\nx\n", "%IF%%A%\nx\n", false},
      {"%IF%%A%\nx\n%ELSE%\ny\n%ELSE%\nz\n%ENDIF%\n", "%IF%%A%\nx\n%ELSE%\ny\n%ELSE%\nz\n%ENDIF%\n",
       false},
      {"%IF%", "%IF%", false},
      {"%IF%%A\n%ENDIF", "%IF%%A\n%ENDIF", false},
      // Every cut joins one more of the '%' in front with "IF%..." behind: each pass finds
      // its block one character further to the left.
      {"%%%%%%%%%%IF%%A%\n%ENDIF%\nIF%%A%\n%ENDIF%\nIF%%A%\n%ENDIF%\nIF%%A%\n%ENDIF%\n"
       "IF%%A%\n%ENDIF%\nIF%%A%\n%ENDIF%\nIF%%A%\n%ENDIF%\nIF%%A%\n%ENDIF%\nIF%%A%\n%ENDIF%\n"
       "IF%%A%\n%ENDIF%\nIF%%A%\n%ENDIF%\nIF%%A%\n%ENDIF%\n",
       "IF%%A%\n%ENDIF%\nIF%%A%\n%ENDIF%\n", true},
      // A failing pass leaves the text as the passes before it changed it.
      {"%IF%%A%\nok\n%ENDIF%\n%IF%%A%\nbroken\n", "ok\n%IF%%A%\nbroken\n", false},
      {"%IF%%A%\nok\n%ENDIF%\n%ELSE%\n%IF%%A%\n", "ok\n%ELSE%\n%IF%%A%\n", false},
  });
}

TEST(ConditionalBlocksTest, OneLineBlocksKeepTheirInlineText) {
  ExpectCases({
      {"a %IF%%B%x%ENDIF% b\nnext", "a next", true},
      {"a %IF%%A%x%ENDIF% b\nnext", "a xnext", true},
      {"a %IF%%A%x%ENDIF%", "a x", true},
      {"a %IF%%A%x%ELSE%y%ENDIF% b\nnext", "a xnext", true},
      {"a %IF%%B%x%ELSE%y%ENDIF% b\nnext", "a ynext", true},
      {"%IF%%A% x %ELSE%\ny\n%ENDIF%\nnext", " x next", true},
      {"%IF%%B% x %ELSE%\ny\n%ENDIF%\nnext", "y\nnext", true},
      {"%IF%%B%\nx\n%ELSE% y %ENDIF% z\nnext", " y next", true},
      {"%IF%%A%\nx\n%ELSE% y %ENDIF% z\nnext", "x\nnext", true},
      // The %ELSE% is the block's and spells the condition "ELSE" as well.
      {"%IF%%ELSE%x%ENDIF%\nnext", "xnext", true},
      {"%IF%%ELSE%ENDIF%\nnext", "next", true},
  });
}

struct ConditionCase {
  const char* condition;
  bool expected;
};

TEST(EvaluateConditionTest, NamesAndOperators) {
  const std::vector<ConditionCase> cases = {
      {"A", true},
      {"B", false},
      {"C", false},
      {"D", true},
      {"F", false},
      {"Z", true},
      {"a", false},
      {"missing", false},
      {" A", false},
      {"A ", false},
      {"and(A, not(B))", true},
      {"or(B,A)", true},
      {"or(B,C)", false},
      {"AND(A,A)", true},
      {"Not(B)", true},
      {"and (A,A)", false},
      {"and(A,B,A)", true},  // the right operand is the token named "B,A"
      {"and(A,B,B)", false},
      {"and(A,B,A,A)", false},
      {"and(A,A,B)", false},
      {"or(B,B,A)", true},
      {"and(A, A )trailing", true},
      {"and(A)", false},
      {"and()", false},
      {"not()", true},
      {"not( A )", false},
      {"not(\t\r\n\v\fB\f)", true},
      {"xor(A,A)", false},
      {"(A)", false},
      {"not(A", false},
      {"not)A(", false},
      {"and(or(A,B),not(and(B,A)))", true},
      {"and(A),(B,A)", false},
      {"and(A),(A,A)", false},
      {"or(and(A,B),and(A,A))", true},
      {"not(not(not(A)))", false},
      {"not(B,A)", false},
      {"not(B,A))", true},  // the operand runs to the last ")": "B,A)"
      {"not(B,A)x)", true},
  };
  const TokenMap tokens = TokenTable(kTokens);
  for (const ConditionCase& c : cases) {
    EXPECT_EQ(EvaluateUtf8Condition(c.condition, tokens), c.expected) << c.condition;
    EXPECT_EQ(reference::EvaluateCondition(c.condition, kTokens), c.expected)
        << "reference: " << c.condition;
  }
}

TEST(EvaluateConditionTest, DeepNestingNeedsNoStack) {
  const TokenMap tokens = TokenTable(kTokens);
  const int depth = 100000;
  std::string nots;
  for (int i = 0; i < depth; ++i) nots += "not(";
  nots += "A";
  for (int i = 0; i < depth; ++i) nots += ")";
  EXPECT_TRUE(EvaluateUtf8Condition(nots, tokens));
  EXPECT_FALSE(EvaluateUtf8Condition("not(" + nots + ")", tokens));
  std::string block = "%IF%%" + nots + "%\nyes\n%ELSE%\nno\n%ENDIF%\n";
  EXPECT_TRUE(ProcessConditionalBlocks(block, tokens));
  EXPECT_EQ(block, "yes\n");

  std::string ands;
  for (int i = 0; i < depth; ++i) ands += "and(A, ";
  ands += "D";
  for (int i = 0; i < depth; ++i) ands += ")";
  EXPECT_TRUE(EvaluateUtf8Condition(ands, tokens));

  std::string ors;
  for (int i = 0; i < depth; ++i) ors += "or(";
  ors += "B";
  for (int i = 0; i < depth; ++i) ors += ", C)";
  EXPECT_FALSE(EvaluateUtf8Condition(ors, tokens));
}

// A rewrite sets the built-in FILE_NAME before it resolves the blocks; conditions do not see
// it, but a token of that name in the token table.
TEST(ConditionalBlocksTest, ConditionsOfARewriteSeeTheTokenTableOnly) {
  ScopedTempDir dir;
  const wxString page = wxString::FromUTF8(dir / "page.txt");
  const wxString output = wxString::FromUTF8(dir / "out.txt");
  WriteFile(dir / "page.txt", "%IF%%FILE_NAME%\nyes\n%ELSE%\nno\n%ENDIF%\n%IF%%A%\nA\n%ENDIF%\n");
  Vorlandt vorlandt;
  vorlandt.SetToken("A", "1");
  vorlandt.SetBuiltinToken("FILE_NAME", "earlier.txt");
  ASSERT_TRUE(vorlandt.ReplaceFromToFile(page, output, nullptr));
  EXPECT_EQ(ReadFile(dir / "out.txt"), "no\nA\n");
  vorlandt.SetToken("FILE_NAME", "set");
  ASSERT_TRUE(vorlandt.ReplaceFromToFile(page, output, nullptr));
  EXPECT_EQ(ReadFile(dir / "out.txt"), "yes\nA\n");
}

TEST(ConditionalBlocksTest, HundredThousandBlocksInALoop) {
  std::string text;
  std::string expected;
  for (int i = 0; i < 100000; ++i) {
    text += "line\n%IF%%A%\nyes\n%ELSE%\nno\n%ENDIF%\n%IF%%B%\nhidden\n%ENDIF%\n";
    expected += "line\nyes\n";
  }
  EXPECT_TRUE(ProcessConditionalBlocks(text, TokenTable(kTokens)));
  EXPECT_TRUE(text == expected);
}

TEST(ConditionalBlocksTest, DeeplyNestedBlocks) {
  const int depth = 100000;
  std::string text;
  for (int i = 0; i < depth; ++i) text += i % 2 == 0 ? "%IF%%A%\n" : "%IF%%D%\n";
  text += "core\n";
  for (int i = 0; i < depth; ++i) text += "%ENDIF%\n";
  EXPECT_TRUE(ProcessConditionalBlocks(text, TokenTable(kTokens)));
  EXPECT_EQ(text, "core\n");
}

// Blocks nested on one line make the line-end searches cover the line again and again, so
// that the engine collects the live line ends part of the way through the text; the blocks
// on the lines behind are then resolved with them.
TEST(ConditionalBlocksTest, LineEndsCollectedPartOfTheWayThrough) {
  wxString text = "head ";
  for (int i = 0; i < 60; ++i) text += i % 2 == 0 ? "%IF%%A%" : "%IF%%D%";
  text += "core";
  for (int i = 0; i < 60; ++i) text += "%ENDIF%";
  // Each cut of a nested block takes the rest of the line its %ENDIF% now stands on.
  text += " tail\n";
  for (int i = 0; i < 60; ++i) text += "spare\n";
  for (int i = 0; i < 20; ++i) {
    text += "%IF%%B%\r\nno\r\n%ELSE% kept %ENDIF% z\r\nnext\r\n";
    text += "x%IF%%A% y\n%ENDIF%\n%IF%%B%\nhidden\n%ENDIF%\n";
  }
  const BlockOutcome model = ResolveByReference(text);
  ASSERT_TRUE(model.resolved);
  const BlockOutcome got = Resolve(text);
  EXPECT_TRUE(got.resolved);
  EXPECT_EQ(Visible(got.text), Visible(model.text));
}

// Texts made of marker pieces, conditions, names and line ends, some shaped as blocks, so
// that cuts, overlaps and markers formed across cuts all turn up.
class TextGenerator {
 public:
  /// Pieces and conditions (UTF-8) drawn now and then besides the built-in ones.
  struct Additions {
    std::vector<const char*> pieces;
    std::vector<const char*> conditions;
  };

  TextGenerator(std::uint32_t seed, int maxPieces, int maxDepth, bool denseMarkers,
                const Additions& more = Additions())
      : random(seed),
        pieceLimit(maxPieces),
        depthLimit(maxDepth),
        dense(denseMarkers),
        additions(more) {}

  wxString Next() {
    wxString text;
    const int pieces = Pick(pieceLimit);
    for (int i = 0; i < pieces; ++i) {
      if (dense) {
        text += DensePiece();
      } else if (Pick(4) == 0) {
        text += Block(Pick(depthLimit + 1));
      } else {
        text += Piece();
      }
    }
    return text;
  }

 private:
  int Pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random); }

  // One of `more` now and then, when there are any; without, the draws are as before.
  bool Addition(const std::vector<const char*>& more, wxString& piece) {
    if (more.empty() || Pick(4) != 0) return false;
    piece = wxString::FromUTF8(more[Pick(int(more.size()))]);
    return true;
  }

  wxString Piece() {
    wxString added;
    if (Addition(additions.pieces, added)) return added;
    static const char* const kPieces[] = {
        "%IF%", "%ELSE%", "%ENDIF%", "%",   "IF", "ELSE%", "ENDIF", "IF%",      "%END", "%EL",
        "A",    "B",      "x",       "y",   " ",  "\r",    "\n",    "\r\n",     "\t",   "%A%",
        "%B%",  "%C%",    "%D%",     "%X%", "(",  ")",     ",",     "and(A,B)", "not(", "%%",
    };
    return kPieces[Pick(sizeof kPieces / sizeof kPieces[0])];
  }

  // Marker fragments only, so that nearly every cut joins fragments into new markers.
  wxString DensePiece() {
    wxString added;
    if (Addition(additions.pieces, added)) return added;
    static const char* const kPieces[] = {"%",      "IF%", "%IF%", "%ENDIF%", "ENDIF%", "ELSE%",
                                          "%ELSE%", "%A%", "%B%",  "\n",      "\r",     "x"};
    return kPieces[Pick(sizeof kPieces / sizeof kPieces[0])];
  }

  wxString Condition() {
    wxString added;
    if (Addition(additions.conditions, added)) return added;
    static const char* const kConditions[] = {
        "A",
        "B",
        "C",
        "D",
        "X",
        " A",
        "and(A,B)",
        "and(A, D)",
        "or(B, A)",
        "not(B)",
        "not(A)",
        "and (A,A)",
        "and(A,B,A)",
        "or(B,and(A,not(C)))",
        "not( not(A) )",
        "",
        "OR(B,Z)",
        "not(",
        "and(A)",
    };
    return kConditions[Pick(sizeof kConditions / sizeof kConditions[0])];
  }

  wxString LineEnd() {
    static const char* const kEnds[] = {"\n", "\r\n", "\r", "", " note\n", "\n\r"};
    return kEnds[Pick(sizeof kEnds / sizeof kEnds[0])];
  }

  wxString Body(int depth) {
    wxString body;
    const int parts = Pick(4);
    for (int i = 0; i < parts; ++i) body += Pick(2) == 0 && depth > 0 ? Block(depth - 1) : Piece();
    return body + LineEnd();
  }

  wxString Block(int depth) {
    wxString block = Pick(3) == 0 ? Piece() : wxString();
    block += "%IF%%" + Condition() + "%" + LineEnd() + Body(depth);
    if (Pick(2) == 0) block += "%ELSE%" + LineEnd() + Body(depth);
    if (Pick(12) != 0) block += "%ENDIF%" + LineEnd();
    return block;
  }

  std::mt19937 random;
  int pieceLimit;
  int depthLimit;
  bool dense;
  Additions additions;
};

// How many texts of which shape one generated comparison makes.
struct Mix {
  std::uint32_t seed;
  int maxPieces;
  int maxDepth;
  bool dense;
  int texts;
};

TEST(ConditionalBlocksTest, AgreesWithThePlainPassesOnGeneratedTexts) {
  // Many short pieces with shallow blocks; few pieces with deeply nested blocks; and marker
  // fragments alone.
  const Mix mixes[] = {
      {20240611, 30, 2, false, 50000}, {77, 6, 6, false, 20000}, {4242, 40, 0, true, 30000}};
  for (const Mix& mix : mixes) {
    TextGenerator generator(mix.seed, mix.maxPieces, mix.maxDepth, mix.dense);
    int resolvedCount = 0;
    int changedCount = 0;
    const int texts = GeneratedCases(mix.texts);
    for (int i = 0; i < texts; ++i) {
      const wxString text = generator.Next();
      const BlockOutcome got = Resolve(text);
      const BlockOutcome model = ResolveByReference(text);
      ASSERT_EQ(got.resolved, model.resolved) << mix.seed << " text " << i << ": " << Visible(text);
      ASSERT_EQ(Visible(got.text), Visible(model.text))
          << mix.seed << " text " << i << ": " << Visible(text);
      if (model.resolved) ++resolvedCount;
      if (model.text != text) ++changedCount;
    }
    // The generator must keep producing both outcomes, or the comparison proves little.
    EXPECT_GT(resolvedCount, texts / 10) << mix.seed;
    EXPECT_GT(changedCount, texts / 10) << mix.seed;
  }
}

// The tokens of the tests beyond ASCII: kTokens with two names that are not ASCII.
std::vector<reference::TokenPair> TokensBeyondAscii() {
  std::vector<reference::TokenPair> tokens = kTokens;
  tokens.push_back({wxString::FromUTF8("\xc3\x84"), "1"});      // Ä
  tokens.push_back({wxString::FromUTF8("\xe2\x82\xac"), "0"});  // €
  return tokens;
}

// Resolves the text with the plain passes and with the resolver; true when both agree, with
// what they differ in otherwise.
::testing::AssertionResult AllAgree(const wxString& text,
                                    const std::vector<reference::TokenPair>& pairs,
                                    BlockOutcome& model) {
  const TokenMap tokens = TokenTable(pairs);
  model = BlockOutcome{false, text};
  model.resolved = reference::ProcessConditionalBlocks(model.text, pairs);
  const BlockOutcome got = Resolve(text, tokens);
  if (got.resolved != model.resolved || got.text != model.text) {
    return ::testing::AssertionFailure()
           << "the resolver gives " << got.resolved << " " << Visible(got.text)
           << ", the plain passes " << model.resolved << " " << Visible(model.text) << ", for "
           << Visible(text);
  }
  return ::testing::AssertionSuccess();
}

TEST(ConditionalBlocksTest, TextBeyondAscii) {
  struct Utf8Case {
    const char* text;
    const char* expected;
    bool resolved;
  };
  const Utf8Case cases[] = {
      {"\xc3\xa4%IF%%\xc3\x84%\n\xe2\x82\xac\n%ELSE%\n\xc3\x9f\n%ENDIF%\n\xf0\x9d\x84\x9e",
       "\xc3\xa4\xe2\x82\xac\n\xf0\x9d\x84\x9e", true},
      {"%IF%%\xe2\x82\xac%\r\nja\r\n%ELSE%\r\nnein \xe2\x80\x93 \xc3\xbc\r\n%ENDIF%\r\n",
       "nein \xe2\x80\x93 \xc3\xbc\r\n", true},
      {"%IF%%not(\xe2\x82\xac)%\xc3\xb6\nx\n%ENDIF%\xc3\xbc\nrest", "x\nrest", true},
      // Only A to Z fold: "ä" names no token, and "änd" is no operator.
      {"%IF%%\xc3\xa4%\nx\n%ENDIF%\n", "", true},
      {"%IF%%\xc3\xa4nd(A,A)%\nx\n%ENDIF%\n", "", true},
      {"\xc3\xa9 %IF%%\xc3\x84%\xc3\xbc%ELSE%\xc3\xb6%ENDIF% \xc3\xa8\nnext",
       "\xc3\xa9 \xc3\xbcnext", true},
      {"\xe2\x82\xac%%IF%%A%\n%ENDIF%\nIF%%\xc3\x84%\nj\n%ENDIF%\n\xe2\x82\xac",
       "\xe2\x82\xacj\n\xe2\x82\xac", true},
      {"\xc3\xbc%IF%%A%\nok\n%ENDIF%\n%IF%%A%\n\xc3\xbc kaputt\n",
       "\xc3\xbcok\n%IF%%A%\n\xc3\xbc kaputt\n", false},
  };
  for (const Utf8Case& c : cases) {
    const wxString text = wxString::FromUTF8(c.text);
    BlockOutcome model;
    EXPECT_TRUE(AllAgree(text, TokensBeyondAscii(), model));
    EXPECT_EQ(model.resolved, c.resolved) << Visible(text);
    EXPECT_EQ(Visible(model.text), Visible(wxString::FromUTF8(c.expected))) << Visible(text);
  }
}

TEST(ConditionalBlocksTest, TextBeyondAsciiAgreesWithThePlainPassesOnGeneratedTexts) {
  const TextGenerator::Additions beyondAscii = {
      {"\xc3\xa4", "\xe2\x82\xac", "\xf0\x9d\x84\x9e", "\xc3\x9f\r\n", "%\xc3\x84%",
       "%\xe2\x82\xac%", "\xc3\xbc%", "%\xc3\xa9"},
      {"\xc3\x84", "\xe2\x82\xac", "\xc3\xa4", "and(\xc3\x84, not(\xe2\x82\xac))",
       "or(\xe2\x82\xac,\xc3\xa4)", "not(\xc3\xbc)"}};
  const Mix mixes[] = {{31, 30, 2, false, 7000}, {5, 6, 6, false, 3000}, {99, 40, 0, true, 4000}};
  const std::vector<reference::TokenPair> tokens = TokensBeyondAscii();
  for (const Mix& mix : mixes) {
    TextGenerator generator(mix.seed, mix.maxPieces, mix.maxDepth, mix.dense, beyondAscii);
    int resolvedCount = 0;
    int changedCount = 0;
    const int texts = GeneratedCases(mix.texts);
    for (int i = 0; i < texts; ++i) {
      const wxString text = generator.Next();
      BlockOutcome model;
      ASSERT_TRUE(AllAgree(text, tokens, model)) << mix.seed << " text " << i;
      if (model.resolved) ++resolvedCount;
      if (model.text != text) ++changedCount;
    }
    EXPECT_GT(resolvedCount, texts / 10) << mix.seed;
    EXPECT_GT(changedCount, texts / 10) << mix.seed;
  }
}

// Blocks opened one inside the other, lines between them whose markers share a '%' (an
// %ENDIF% with an %ELSE%, an %IF% or another %ENDIF%), and the ends: each cut takes a '%'
// that a marker further in needs, so blocks end far from where they would seem to.
wxString SharedPercentText(std::mt19937& random) {
  static const char* const kLines[] = {"%ENDIF%ELSE%\n",
                                       "%ENDIF%ENDIF%\n",
                                       "%ENDIF%IF%%A%\n",
                                       "%ELSE%ENDIF%\n",
                                       "%IF%ELSE%\n",
                                       "%ENDIF%\n",
                                       "%ELSE%\n",
                                       "z\n",
                                       "%",
                                       "IF%%A%\n",
                                       "%IF%%B%\n",
                                       "%ENDIF%%ENDIF%\r\n",
                                       "x%IF%%A%y%ENDIF%ELSE%",
                                       "%ELSE%ELSE%\n"};
  const auto pick = [&random](int count) {
    return std::uniform_int_distribution<int>(0, count - 1)(random);
  };
  const int depth = pick(12);
  wxString text;
  for (int i = 0; i < depth; ++i) text += pick(4) == 0 ? "%IF%%B%\n" : "%IF%%A%\n";
  text += "y\n";
  const int lines = pick(3 * depth + 2);
  for (int i = 0; i < lines; ++i) text += kLines[pick(sizeof kLines / sizeof kLines[0])];
  for (int i = 0; i < depth + pick(3); ++i) text += "%ENDIF%\n";
  return text;
}

TEST(ConditionalBlocksTest, BlockEndsSharingTheirPercentAgreeWithThePlainPasses) {
  const char* const kMiddles[] = {"%ENDIF%ELSE%\nz\n", "%ENDIF%ENDIF%\n", "%ENDIF%IF%%A%\n",
                                  "%ELSE%ENDIF%\n", "%ENDIF%%ENDIF%\n"};
  for (const char* middle : kMiddles) {
    for (const char* opening : {"%IF%%A%\n", "%IF%%B%\n"}) {
      for (int n = 1; n <= 16; ++n) {
        wxString text;
        for (int i = 0; i < n; ++i) text += opening;
        text += "y\n";
        for (int i = 0; i < n; ++i) text += middle;
        for (int i = 0; i < n; ++i) text += "%ENDIF%\n";
        BlockOutcome model;
        EXPECT_TRUE(AllAgree(text, kTokens, model));
      }
    }
  }
  std::mt19937 random(1603);
  for (int i = 0; i < 5000; ++i) {
    BlockOutcome model;
    ASSERT_TRUE(AllAgree(SharedPercentText(random), kTokens, model)) << "text " << i;
  }
}

TEST(ConditionalBlocksTest, BlockEndsSharingTheirPercentSixteenThousandDeep) {
  const int n = 16000;
  wxString opened;
  for (int i = 0; i < n; ++i) opened += "%IF%%A%\n";
  opened += "y\n";
  wxString ends;
  for (int i = 0; i < n; ++i) ends += "%ENDIF%\n";
  const TokenMap tokens = TokenTable(kTokens);
  struct Shape {
    const char* middle;
    wxString expected;
  };
  const Shape shapes[] = {{"%ENDIF%ELSE%\nz\n", "y\n%ENDIF%\n"}, {"%ENDIF%ENDIF%\n", "y\n" + ends}};
  for (const Shape& shape : shapes) {
    wxString text = opened;
    for (int i = 0; i < n; ++i) text += shape.middle;
    text += ends;
    const BlockOutcome got = Resolve(text, tokens);
    EXPECT_TRUE(got.resolved) << shape.middle;
    EXPECT_TRUE(got.text == shape.expected) << shape.middle;
  }
}

}  // namespace
