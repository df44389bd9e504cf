#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "condition_evaluator.h"
#include "conditional_blocks.h"
#include "conditional_reference.h"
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

BlockOutcome Resolve(const wxString& text) {
  BlockOutcome outcome = {false, text};
  outcome.resolved = ProcessConditionalBlocks(outcome.text, TokenTable(kTokens));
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
    } else {
      shown += static_cast<char>(c.GetValue());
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
    EXPECT_EQ(EvaluateCondition(c.condition, tokens), c.expected) << c.condition;
    EXPECT_EQ(reference::EvaluateCondition(c.condition, kTokens), c.expected)
        << "reference: " << c.condition;
  }
}

TEST(EvaluateConditionTest, DeepNestingNeedsNoStack) {
  const TokenMap tokens = TokenTable(kTokens);
  const int depth = 100000;
  wxString nots;
  for (int i = 0; i < depth; ++i) nots += "not(";
  nots += "A";
  for (int i = 0; i < depth; ++i) nots += ")";
  EXPECT_TRUE(EvaluateCondition(nots, tokens));
  EXPECT_FALSE(EvaluateCondition("not(" + nots + ")", tokens));
  wxString block = "%IF%%" + nots + "%\nyes\n%ELSE%\nno\n%ENDIF%\n";
  EXPECT_TRUE(ProcessConditionalBlocks(block, tokens));
  EXPECT_EQ(block, "yes\n");

  wxString ands;
  for (int i = 0; i < depth; ++i) ands += "and(A, ";
  ands += "D";
  for (int i = 0; i < depth; ++i) ands += ")";
  EXPECT_TRUE(EvaluateCondition(ands, tokens));

  wxString ors;
  for (int i = 0; i < depth; ++i) ors += "or(";
  ors += "B";
  for (int i = 0; i < depth; ++i) ors += ", C)";
  EXPECT_FALSE(EvaluateCondition(ors, tokens));
}

TEST(ConditionalBlocksTest, ConditionsSeeTheTokenTableOnly) {
  Vorlandt vorlandt;
  vorlandt.SetToken("A", "1");
  vorlandt.SetBuiltinToken("FILE_NAME", "/tmp/file.txt");
  wxString text = "%IF%%FILE_NAME%\nyes\n%ELSE%\nno\n%ENDIF%\n%IF%%A%\nA\n%ENDIF%\n";
  EXPECT_TRUE(vorlandt.PreparseConditionalTokens(text));
  EXPECT_EQ(text, "no\nA\n");
  vorlandt.SetToken("FILE_NAME", "set");
  text = "%IF%%FILE_NAME%\nyes\n%ENDIF%\n";
  EXPECT_TRUE(vorlandt.PreparseConditionalTokens(text));
  EXPECT_EQ(text, "yes\n");
}

TEST(ConditionalBlocksTest, HundredThousandBlocksInALoop) {
  wxString text;
  wxString expected;
  for (int i = 0; i < 100000; ++i) {
    text += "line\n%IF%%A%\nyes\n%ELSE%\nno\n%ENDIF%\n%IF%%B%\nhidden\n%ENDIF%\n";
    expected += "line\nyes\n";
  }
  EXPECT_TRUE(ProcessConditionalBlocks(text, TokenTable(kTokens)));
  EXPECT_TRUE(text == expected);
}

TEST(ConditionalBlocksTest, DeeplyNestedBlocks) {
  const int depth = 100000;
  wxString text;
  for (int i = 0; i < depth; ++i) text += i % 2 == 0 ? "%IF%%A%\n" : "%IF%%D%\n";
  text += "core\n";
  for (int i = 0; i < depth; ++i) text += "%ENDIF%\n";
  EXPECT_TRUE(ProcessConditionalBlocks(text, TokenTable(kTokens)));
  EXPECT_EQ(text, "core\n");
}

// Texts made of marker pieces, conditions, names and line ends, some shaped as blocks, so
// that cuts, overlaps and markers formed across cuts all turn up.
class TextGenerator {
 public:
  TextGenerator(std::uint32_t seed, int maxPieces, int maxDepth, bool denseMarkers)
      : random(seed), pieceLimit(maxPieces), depthLimit(maxDepth), dense(denseMarkers) {}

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

  wxString Piece() {
    static const char* const kPieces[] = {
        "%IF%", "%ELSE%", "%ENDIF%", "%",   "IF", "ELSE%", "ENDIF", "IF%",      "%END", "%EL",
        "A",    "B",      "x",       "y",   " ",  "\r",    "\n",    "\r\n",     "\t",   "%A%",
        "%B%",  "%C%",    "%D%",     "%X%", "(",  ")",     ",",     "and(A,B)", "not(", "%%",
    };
    return kPieces[Pick(sizeof kPieces / sizeof kPieces[0])];
  }

  // Marker fragments only, so that nearly every cut joins fragments into new markers.
  wxString DensePiece() {
    static const char* const kPieces[] = {"%",      "IF%", "%IF%", "%ENDIF%", "ENDIF%", "ELSE%",
                                          "%ELSE%", "%A%", "%B%",  "\n",      "\r",     "x"};
    return kPieces[Pick(sizeof kPieces / sizeof kPieces[0])];
  }

  wxString Condition() {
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
};

TEST(ConditionalBlocksTest, AgreesWithThePlainPassesOnGeneratedTexts) {
  struct Mix {
    std::uint32_t seed;
    int maxPieces;
    int maxDepth;
    bool dense;
    int texts;
  };
  // Many short pieces with shallow blocks; few pieces with deeply nested blocks; and marker
  // fragments alone.
  const Mix mixes[] = {
      {20240611, 30, 2, false, 50000}, {77, 6, 6, false, 20000}, {4242, 40, 0, true, 30000}};
  for (const Mix& mix : mixes) {
    TextGenerator generator(mix.seed, mix.maxPieces, mix.maxDepth, mix.dense);
    int resolvedCount = 0;
    int changedCount = 0;
    for (int i = 0; i < mix.texts; ++i) {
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
    EXPECT_GT(resolvedCount, mix.texts / 10) << mix.seed;
    EXPECT_GT(changedCount, mix.texts / 10) << mix.seed;
  }
}

}  // namespace
