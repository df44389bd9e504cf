/*
 * Resolves %IF%…%ENDIF% blocks in a wxString one outermost block per pass, keeping the branch that
 * the block's condition selects when evaluated against name/value tokens. Each pass gathers every
 * marker, orders them, assigns nesting levels and rewrites only the first block.
 * ProcessConditionalBlocks repeats passes until no %IF% is left or a pass fails, and nested blocks
 * left inside the kept text are handled by later passes.
 */
#include "conditional_reference.h"

#include "ascii_case.h"

namespace reference {
namespace {

const int kIf = 0;
const int kElse = 1;
const int kEndIf = 2;

// level is the nesting depth that OnePass assigns; 0 marks the outermost block.
struct ConditionalMarker {
  size_t position;
  int level;
  int kind;
};

const char* const kMarkerTexts[] = {"%IF%", "%ELSE%", "%ENDIF%"};

bool FindConditionalMarkers(const wxString& text, int kind,
                            std::vector<ConditionalMarker>& markers) {
  bool found = false;
  size_t p = text.find(kMarkerTexts[kind], 0);
  while (p != wxString::npos) {
    markers.push_back(ConditionalMarker{p, 0, kind});
    found = true;
    p = text.find(kMarkerTexts[kind], p + 1);
  }
  return found;
}

// Selection sort by position. The three marker texts differ by their second or third character, so
// no two markers share a position.
void SortMarkersByPosition(std::vector<ConditionalMarker>& markers) {
  std::vector<ConditionalMarker> sorted;
  std::vector<bool> taken(markers.size(), false);
  for (size_t round = 0; round < markers.size(); ++round) {
    size_t best = markers.size();
    for (size_t i = 0; i < markers.size(); ++i) {
      if (taken[i]) continue;
      if (best == markers.size() || markers[i].position < markers[best].position) best = i;
    }
    taken[best] = true;
    sorted.push_back(markers[best]);
  }
  markers = sorted;
}

// Returns the index of the line break's last character (the '\n' of "\r\n"), or text.length() when
// no break follows; callers add 1 to reach the next line.
size_t LineEnd(const wxString& text, size_t from) {
  size_t k = text.find_first_of("\r\n", from);
  if (k == wxString::npos) return text.length();
  if (text[k] == '\r' && k + 1 < text.length() && text[k + 1] == '\n') ++k;
  return k;
}

bool IsSpace(wxUniChar c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

wxString Trim(const wxString& text) {
  size_t begin = 0;
  size_t end = text.length();
  while (begin < end && IsSpace(text[begin])) ++begin;
  while (end > begin && IsSpace(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// Kept part [begin, end) behind an opening marker whose last '%' is at `openingLast`, up to
// the marker at `endMarker`; the rule for a marker on the opening line is the one the
// program documents.
void Kept(const wxString& text, size_t openingLast, size_t endMarker, size_t& begin, size_t& end) {
  // Example: for "%IF%%A%\nbody\n%ENDIF%", openingLast is 6 and the break is at 7, so the kept
  // part is [8, 13), "body\n".
  begin = LineEnd(text, openingLast + 1) + 1;
  end = endMarker;
  // When the end marker is on the opening line, keep from just after the opening marker; the
  // second check prevents an inverted range.
  if (begin > end) begin = openingLast + 1;
  if (begin > end) begin = end;
}

// One pass: 1 resolved a block, 0 found none, -1 failed.
int OnePass(wxString& text, const std::vector<TokenPair>& tokens) {
  std::vector<ConditionalMarker> markers;
  if (!FindConditionalMarkers(text, kIf, markers)) return 0;
  FindConditionalMarkers(text, kElse, markers);
  FindConditionalMarkers(text, kEndIf, markers);
  SortMarkersByPosition(markers);

  // For IF IF ENDIF ELSE ENDIF the levels come out 0 1 1 0 0, because %ELSE% and %ENDIF% share the
  // level of their %IF%.
  int depth = 0;
  for (ConditionalMarker& marker : markers) {
    if (marker.kind == kIf) {
      marker.level = depth;
      ++depth;
    } else if (marker.kind == kElse) {
      marker.level = depth - 1;
    } else {
      --depth;
      marker.level = depth;
    }
  }

  // A stray %ELSE% or %ENDIF% before the first %IF% fails the pass.
  if (markers[0].kind != kIf) return -1;
  const size_t npos = wxString::npos;
  const size_t ifPos = markers[0].position;
  size_t elsePos = npos;
  size_t endifPos = npos;
  // A second level-0 %ELSE% fails; the first level-0 %ENDIF% ends the block, and later markers
  // wait for later passes.
  for (size_t i = 1; i < markers.size(); ++i) {
    if (markers[i].level != 0) continue;
    if (markers[i].kind == kElse) {
      if (elsePos != npos) return -1;
      elsePos = markers[i].position;
    } else if (markers[i].kind == kEndIf) {
      endifPos = markers[i].position;
      break;
    }
  }
  markers.clear();
  if (endifPos == npos) return -1;

  // The condition lies between the first two '%' after "%IF%"; d, its closing '%', serves as the
  // opening marker's end for Kept.
  const size_t c = text.find('%', ifPos + 4);
  if (c == npos) return -1;
  const size_t d = text.find('%', c + 1);
  if (d == npos) return -1;
  const wxString condition = text.substr(c + 1, d - c - 1);

  // The rest of the %ENDIF% line and its break are dropped, while text before %IF% on its line is
  // kept. A false condition without %ELSE% keeps nothing.
  const size_t k = LineEnd(text, endifPos + 7);
  size_t keptBegin = 0;
  size_t keptEnd = 0;
  if (EvaluateCondition(condition, tokens)) {
    Kept(text, d, elsePos != npos ? elsePos : endifPos, keptBegin, keptEnd);
  } else if (elsePos != npos) {
    Kept(text, elsePos + 5, endifPos, keptBegin, keptEnd);
  }
  const wxString kept = text.substr(keptBegin, keptEnd - keptBegin);
  // The %IF% and %ENDIF% markers always leave the text, so it shrinks with each pass and the loop
  // ends.
  wxString changed = text.substr(0, ifPos) + kept;
  if (k < text.length()) changed += text.substr(k + 1);
  text = changed;
  return 1;
}

}  // namespace

bool ProcessConditionalBlocks(wxString& text, const std::vector<TokenPair>& tokens) {
  for (;;) {
    const int pass = OnePass(text, tokens);
    if (pass <= 0) return pass == 0;
  }
}

bool EvaluateCondition(const wxString& expr, const std::vector<TokenPair>& tokens) {
  const size_t a = expr.find('(');
  if (a == wxString::npos) {
    for (const TokenPair& token : tokens) {
      // Token values other than "false" or "0" (ASCII case ignored) are true, even empty ones;
      // unknown names are false.
      if (token.name == expr) {
        return !EqualsIgnoringAsciiCase(token.value, "false") &&
               !EqualsIgnoringAsciiCase(token.value, "0");
      }
    }
    return false;
  }
  // The operator is all text before '(', so "and (" with a space is rejected.
  const wxString op = expr.substr(0, a);
  const bool isAnd = EqualsIgnoringAsciiCase(op, "and");
  const bool isOr = EqualsIgnoringAsciiCase(op, "or");
  const bool isNot = EqualsIgnoringAsciiCase(op, "not");
  if (!isAnd && !isOr && !isNot) return false;
  const size_t z = expr.rfind(')');
  if (z == wxString::npos || z < a) return false;
  if (isNot) return !EvaluateCondition(Trim(expr.substr(a + 1, z - a - 1)), tokens);
  // Splits at the first comma outside nested parentheses: "and(A, or(B,C))" gives "A" and
  // "or(B,C)", and with A=1, B=0 and C=true the whole is true.
  int counter = 0;
  size_t comma = wxString::npos;
  for (size_t i = a + 1; i < z; ++i) {
    if (expr[i] == '(') ++counter;
    if (expr[i] == ')') --counter;
    if (expr[i] == ',' && counter == 0) {
      comma = i;
      break;
    }
  }
  if (comma == wxString::npos) return false;
  const bool left = EvaluateCondition(Trim(expr.substr(a + 1, comma - a - 1)), tokens);
  const bool right = EvaluateCondition(Trim(expr.substr(comma + 1, z - comma - 1)), tokens);
  return isAnd ? (left && right) : (left || right);
}

}  // namespace reference
