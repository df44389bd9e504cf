#include "condition_evaluator.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "ascii_case.h"

namespace {

const size_t kNone = size_t(-1);

enum class Operator { None, And, Or, Not };

bool IsConditionSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The name is decoded, as the table holds names as wide text.
bool TokenIsTrue(const char* chars, size_t length, const TokenMap& tokens) {
  TokenMap::const_iterator entry = tokens.find(wxString::FromUTF8(chars, length));
  if (entry == tokens.end()) return false;
  static const wxString kFalse("false");
  static const wxString kZero("0");
  return !EqualsIgnoringAsciiCase(entry->second, kFalse) &&
         !EqualsIgnoringAsciiCase(entry->second, kZero);
}

/// A part of the condition text, [begin, end).
struct Range {
  size_t begin;
  size_t end;
};

/// The condition text with what every operator node needs looked up in constant or
/// logarithmic time, so that a deeply nested condition costs O(n log n) and not O(n^2).
class ConditionIndex {
 public:
  ConditionIndex(const char* text, size_t textLength)
      : chars(text),
        length(textLength),
        nextOpen(length + 1, length),
        lastCloseBefore(length + 1, kNone),
        nesting(length + 1, 0) {
    for (size_t i = length; i-- > 0;) nextOpen[i] = chars[i] == '(' ? i : nextOpen[i + 1];
    long depth = 0;
    for (size_t i = 0; i < length; ++i) {
      nesting[i] = depth;
      if (chars[i] == ',') commas.emplace_back(depth, i);
      if (chars[i] == '(') ++depth;
      if (chars[i] == ')') --depth;
      lastCloseBefore[i + 1] = chars[i] == ')' ? i : lastCloseBefore[i];
    }
    nesting[length] = depth;
    std::stable_sort(commas.begin(), commas.end(),
                     [](const std::pair<long, size_t>& a, const std::pair<long, size_t>& b) {
                       return a.first < b.first;
                     });
  }

  const char* Chars() const { return chars; }
  /// The first '(' in the range, or kNone.
  size_t FirstOpen(Range range) const {
    const size_t open = nextOpen[range.begin];
    return open < range.end ? open : kNone;
  }
  /// The last ')' in the range, or kNone.
  size_t LastClose(Range range) const {
    const size_t close = lastCloseBefore[range.end];
    return close != kNone && close >= range.begin ? close : kNone;
  }
  /// The first ',' between `open` and `close` met while the parentheses opened since `open`
  /// are all closed again, or kNone.
  size_t DividingComma(size_t open, size_t close) const {
    const std::pair<long, size_t> key(nesting[open + 1], open + 1);
    std::vector<std::pair<long, size_t>>::const_iterator found =
        std::lower_bound(commas.begin(), commas.end(), key);
    if (found == commas.end() || found->first != key.first || found->second >= close) return kNone;
    return found->second;
  }
  Range Trimmed(size_t begin, size_t end) const {
    while (begin < end && IsConditionSpace(chars[begin])) ++begin;
    while (end > begin && IsConditionSpace(chars[end - 1])) --end;
    return Range{begin, end};
  }

 private:
  const char* chars;
  size_t length;
  std::vector<size_t> nextOpen;
  std::vector<size_t> lastCloseBefore;
  // The count of '(' less the count of ')' in front of each position.
  std::vector<long> nesting;
  // (nesting, position) of every ',' ordered by nesting, then position.
  std::vector<std::pair<long, size_t>> commas;
};

// The word in front of a '(' compared with an operator name, A-Z case ignored.
bool IsOperator(const char* word, size_t length, std::string_view name) {
  if (length != name.size()) return false;
  for (size_t i = 0; i < length; ++i) {
    const char c = word[i];
    const char folded = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    if (folded != name[i]) return false;
  }
  return true;
}

Operator OperatorOf(const char* word, size_t length) {
  if (IsOperator(word, length, "and")) return Operator::And;
  if (IsOperator(word, length, "or")) return Operator::Or;
  if (IsOperator(word, length, "not")) return Operator::Not;
  return Operator::None;
}

/// An operator node whose operands are still being evaluated.
struct PendingNode {
  Operator op;
  Range right;  // for "and" and "or": evaluated once the left operand is known
  bool haveLeft;
  bool left;
};

/// What the first look at a node gives: a value at once, or an operator with its operands.
struct NodeStart {
  bool isValue;
  bool value;
  PendingNode node;
  Range first;  // the operand to evaluate first
};

NodeStart StartNode(const ConditionIndex& index, Range range, const TokenMap& tokens) {
  NodeStart start = {true, false, {Operator::None, {0, 0}, false, false}, {0, 0}};
  const char* chars = index.Chars();
  const size_t open = index.FirstOpen(range);
  if (open == kNone) {
    start.value = TokenIsTrue(chars + range.begin, range.end - range.begin, tokens);
    return start;
  }
  const Operator op = OperatorOf(chars + range.begin, open - range.begin);
  const size_t close = index.LastClose(range);
  if (op == Operator::None || close == kNone || close < open) return start;
  if (op == Operator::Not) {
    start.isValue = false;
    start.node.op = op;
    start.first = index.Trimmed(open + 1, close);
    return start;
  }
  const size_t comma = index.DividingComma(open, close);
  if (comma == kNone) return start;
  start.isValue = false;
  start.node.op = op;
  start.first = index.Trimmed(open + 1, comma);
  start.node.right = index.Trimmed(comma + 1, close);
  return start;
}

bool Evaluate(const char* chars, size_t length, const TokenMap& tokens) {
  if (std::find(chars, chars + length, '(') == chars + length)
    return TokenIsTrue(chars, length, tokens);

  const ConditionIndex index(chars, length);
  // The operator nodes on the way from the whole condition down to the node in hand.
  std::vector<PendingNode> pending;
  Range toEvaluate = {0, length};
  for (;;) {
    const NodeStart start = StartNode(index, toEvaluate, tokens);
    if (!start.isValue) {
      pending.push_back(start.node);
      toEvaluate = start.first;
      continue;
    }
    // Hand the value up until a node needs its right operand evaluated.
    bool value = start.value;
    for (;;) {
      if (pending.empty()) return value;
      PendingNode& parent = pending.back();
      if (parent.op == Operator::Not) {
        value = !value;
        pending.pop_back();
        continue;
      }
      if (!parent.haveLeft) {
        const bool decided = parent.op == Operator::And ? !value : value;
        if (!decided) {
          parent.haveLeft = true;
          parent.left = value;
          toEvaluate = parent.right;
          break;
        }
        pending.pop_back();  // the left operand decides: false for "and", true for "or"
        continue;
      }
      value = parent.op == Operator::And ? (parent.left && value) : (parent.left || value);
      pending.pop_back();
    }
  }
}

}  // namespace

bool EvaluateUtf8Condition(std::string_view condition, const TokenMap& tokens) {
  return Evaluate(condition.data(), condition.size(), tokens);
}
