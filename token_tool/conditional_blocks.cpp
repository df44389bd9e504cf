#include "conditional_blocks.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "block_markers.h"
#include "condition_evaluator.h"
#include "position_set.h"

// The passes resolve the first block of the text, each on the text as the pass before left
// it. A pass only deletes characters (the front of the block up to the part that is kept,
// and the rest of the block through the end of its %ENDIF% line), so the text of every pass
// is the original with some runs deleted: positions stay comparable, and a set of the
// positions still in the text stands for it. The markers are found once, by a scan that
// goes only as far as the blocks in hand need, and BlockMarkers keeps their nesting up to
// date from cut to cut. A cut can form a marker only where two pieces of text now meet, so
// the few characters around those two places are looked at again. Each pass thus costs
// about what it deletes, on every shape of text.

namespace {

const char kIfMarker[] = "%IF%";
const char kElseRest[] = "LSE%";
const char kEndIfRest[] = "NDIF%";

bool ConditionHolds(const char* chars, size_t length, const TokenMap& tokens) {
  return EvaluateUtf8Condition(std::string_view(chars, length), tokens);
}

template <typename Index>
class BlockResolver {
 public:
  BlockResolver(std::string& textToResolve, const TokenMap& conditionTokens)
      : text(textToResolve),
        chars(textToResolve.data()),
        length(textToResolve.size()),
        tokens(conditionTokens),
        live(length, true, true) {}

  /// Resolves block after block; leaves the text as the passes left it.
  bool ResolveAll() {
    const bool resolved = ResolveBlocks();
    Compact();
    return resolved;
  }

 private:
  using Markers = BlockMarkers<Index>;
  static constexpr Index kNone = Markers::kNone;

  size_t Find(char c, size_t from, size_t to) const {
    const char* hit = std::char_traits<char>::find(chars + from, to - from, c);
    return hit == nullptr ? length : size_t(hit - chars);
  }

  bool Spells(size_t position, const char* rest, size_t count) const {
    if (position + count >= length) return false;
    return std::char_traits<char>::compare(chars + position + 1, rest, count) == 0;
  }

  // The marker that starts at `position` in the untouched text behind the frontier.
  bool MarkerAt(size_t position, MarkerKind& kind, size_t& last) const {
    if (Spells(position, kIfMarker + 1, 3)) {
      kind = MarkerKind::kIf;
      last = position + 3;
    } else if (position + 1 < length && chars[position + 1] == 'E' &&
               Spells(position + 1, kElseRest, 4)) {
      kind = MarkerKind::kElse;
      last = position + 5;
    } else if (position + 1 < length && chars[position + 1] == 'E' &&
               Spells(position + 1, kEndIfRest, 5)) {
      kind = MarkerKind::kEndIf;
      last = position + 6;
    } else {
      return false;
    }
    return true;
  }

  // The same anywhere in the text: the characters of the marker are the live ones from
  // `position` on, wherever runs have been deleted between them.
  bool LiveMarkerAt(size_t position, MarkerKind& kind, size_t& last) {
    struct Spelling {
      const char* text;
      size_t size;
      MarkerKind kind;
    };
    static const Spelling kSpellings[] = {{"%IF%", 4, MarkerKind::kIf},
                                          {"%ELSE%", 6, MarkerKind::kElse},
                                          {"%ENDIF%", 7, MarkerKind::kEndIf}};
    char spelled[7];
    size_t positions[7];
    size_t count = 0;
    for (size_t p = position; count < 7 && p < length; p = live.Next(p + 1)) {
      spelled[count] = chars[p];
      positions[count++] = p;
    }
    for (const Spelling& spelling : kSpellings) {
      size_t i = 0;
      while (i < spelling.size && i < count && spelled[i] == spelling.text[i]) ++i;
      if (i < spelling.size) continue;
      kind = spelling.kind;
      last = positions[spelling.size - 1];
      return true;
    }
    return false;
  }

  // Adds the markers behind the frontier to the list until `done` holds; false when the text
  // ends first.
  template <typename Done>
  bool Discover(Done done) {
    while (!done()) {
      const size_t position = Find('%', frontier, length);
      if (position == length) {
        frontier = length;
        return false;
      }
      frontier = position + 1;
      MarkerKind kind;
      size_t last;
      if (MarkerAt(position, kind, last)) markers.Append(kind, Index(position), Index(last));
    }
    return true;
  }

  bool HoldsIfMarker() const {
    if (markers.IfCount() > 0) return true;
    const std::string_view rest(chars + frontier, length - frontier);
    return rest.find(kIfMarker) != rest.npos;
  }

  bool ResolveBlocks() {
    for (;;) {
      if (!Discover([this] { return markers.First() != kNone; })) return true;
      const Index head = markers.First();
      if (markers[head].kind != MarkerKind::kIf) return !HoldsIfMarker();
      if (!Discover([this, head] { return markers[head].partner != kNone; })) return false;
      if (!ResolveBlock(head)) return false;
    }
  }

  // The first live `c` at or after `from`, or the length. The text is searched as it stands
  // in memory, and a hit is taken when no deleted run lies in front of it.
  size_t FindLive(char c, size_t from) {
    for (size_t p = live.Next(from); p < length;) {
      const size_t hit = Find(c, p, length);
      if (hit == length) return length;
      const size_t gap = live.NextMissing(p, hit + 1);
      if (gap > hit) return hit;
      p = live.Next(gap);
    }
    return length;
  }

  // The first live CR or LF in [from, limit), or `limit`. Most line ends lie a few
  // characters away, so the text is searched as it stands in memory, as FindLive does. A
  // shape that makes these searches cross the same deleted runs again and again would make
  // them quadratic; so once they have cost as much as a scan of the text, the live line ends
  // are collected into a set of their own, which answers every later search directly.
  size_t NextLineEnd(size_t from, size_t limit) {
    if (lineEnds == nullptr && lineSearchCost > length) CollectLineEnds();
    if (lineEnds != nullptr) {
      const size_t lineEnd = lineEnds->Next(from);
      return lineEnd < limit ? lineEnd : limit;
    }
    for (size_t p = live.Next(from); p < limit;) {
      const size_t hit = FindLineEndChar(p, limit);
      const size_t checked = hit < limit ? hit + 1 : limit;
      lineSearchCost += checked - p + 1;
      const size_t gap = live.NextMissing(p, checked);
      if (gap == checked) return hit;
      p = live.Next(gap);
    }
    return limit;
  }

  // The first CR or LF in [from, to) as the text stands in memory, or `to`.
  size_t FindLineEndChar(size_t from, size_t to) const {
    const size_t lineFeed = std::min(Find('\n', from, to), to);
    return std::min(Find('\r', from, lineFeed), lineFeed);
  }

  void CollectLineEnds() {
    lineEnds = std::make_unique<PositionSet>(length, false, false);
    for (size_t p = live.Next(0); p < length;) {
      const size_t runEnd = live.NextMissing(p, length);
      for (const char lineEnd : {'\r', '\n'}) {
        for (size_t q = Find(lineEnd, p, runEnd); q < runEnd; q = Find(lineEnd, q + 1, runEnd))
          lineEnds->Insert(q);
      }
      p = live.Next(runEnd);
    }
    lineEnds->Seal();
  }

  // The position of the character that ends the line at or after `from` (the LF of a
  // CR LF), or the length on the last line.
  size_t LineEnd(size_t from) {
    const size_t lineEnd = NextLineEnd(from, length);
    return lineEnd < length ? PastCarriageReturn(lineEnd) : length;
  }

  size_t PastCarriageReturn(size_t lineEnd) {
    if (chars[lineEnd] != '\r') return lineEnd;
    const size_t next = live.Next(lineEnd + 1);
    return next < length && chars[next] == '\n' ? next : lineEnd;
  }

  // The kept part starts on the line after its opening line (the condition's or the
  // %ELSE%'s). When the marker that ends it, at `end`, stands on that opening line itself,
  // it is the text from behind the condition's closing '%' (or behind "%ELSE%") up to that
  // marker. Only the opening line up to `end` is searched: on a one-line block nothing
  // further matters, and nothing is searched again and again.
  size_t KeptBegin(size_t openingLast, size_t end) {
    const size_t behindOpening = live.Next(openingLast + 1);
    const size_t lineEnd = NextLineEnd(behindOpening, end);
    if (lineEnd < end) return live.Next(PastCarriageReturn(lineEnd) + 1);
    return behindOpening < end ? behindOpening : end;
  }

  bool ConditionBetween(size_t open, size_t close) {
    const size_t from = open + 1;
    if (live.NextMissing(from, close) == close)
      return ConditionHolds(chars + from, close - from, tokens);
    condition.clear();
    for (size_t p = live.Next(from); p < close;) {
      const size_t runEnd = live.NextMissing(p, close);
      condition.append(chars + p, runEnd - p);
      p = live.Next(runEnd);
    }
    return ConditionHolds(condition.data(), condition.size(), tokens);
  }

  // The marker that reaches across the place where the live characters `left` and `right`
  // now meet, if the cut formed one: it starts with one of the six characters up to `left`.
  bool MarkerAcross(size_t left, size_t right, MarkerKind& kind, size_t& position, size_t& last) {
    // Both characters belong to it: most cuts end at a line end, which none holds.
    if (!InSomeMarker(chars[left]) || !InSomeMarker(chars[right])) return false;
    position = left;
    for (int i = 0; i < 6; ++i) {
      if (chars[position] == '%' && LiveMarkerAt(position, kind, last) && last >= right)
        return true;
      if (!live.Previous(position, position)) return false;
    }
    return false;
  }

  static bool InSomeMarker(char c) {
    return c == '%' || c == 'I' || c == 'F' || c == 'E' || c == 'L' || c == 'S' || c == 'N' ||
           c == 'D';
  }

  // False when the block's condition can't be read. Otherwise replaces the block and the
  // rest of its last line by its kept part.
  bool ResolveBlock(Index head) {
    const Index endIf = markers[head].partner;
    const Index otherwise = markers[head].elseLink;
    if (otherwise != kNone && markers[otherwise].elseLink != kNone) return false;
    const size_t conditionOpen = FindLive('%', size_t(markers[head].last) + 1);
    if (conditionOpen == length) return false;
    const size_t conditionClose = FindLive('%', conditionOpen + 1);
    if (conditionClose == length) return false;

    const size_t lineEnd = LineEnd(size_t(markers[endIf].last) + 1);
    const size_t cutEnd = lineEnd == length ? length : lineEnd + 1;
    Index endMarker = endIf;
    size_t keptBegin = markers[endIf].position;
    if (ConditionBetween(conditionOpen, conditionClose)) {
      if (otherwise != kNone) endMarker = otherwise;
      keptBegin = KeptBegin(conditionClose, markers[endMarker].position);
    } else if (otherwise != kNone) {
      keptBegin = KeptBegin(markers[otherwise].last, markers[endIf].position);
    }
    const size_t begin = markers[head].position;
    const size_t keptEnd = markers[endMarker].position;
    CutBlock(
        typename Markers::Cut{head, endMarker, Index(keptBegin), Index(keptEnd), Index(cutEnd)},
        begin);
    return true;
  }

  // Deletes what the cut removes, then adds and walks the markers it formed.
  void CutBlock(const typename Markers::Cut& cut, size_t begin) {
    const Index behindCut = markers.Remove(cut);
    live.Remove(begin, cut.keptBegin);
    live.Remove(cut.keptEnd, cut.cutEnd);
    if (lineEnds != nullptr) {
      lineEnds->Remove(begin, cut.keptBegin);
      lineEnds->Remove(cut.keptEnd, cut.cutEnd);
    }
    if (frontier < cut.cutEnd) frontier = cut.cutEnd;

    MarkerKind kind;
    size_t position;
    size_t last;
    size_t frontPosition = length;
    Index front = kNone;
    Index back = kNone;
    size_t left;
    const size_t keptFirst = live.Next(begin);
    if (keptFirst < length && live.Previous(begin, left) &&
        MarkerAcross(left, keptFirst, kind, position, last)) {
      front = markers.Insert(kind, Index(position), Index(last), markers.First());
      frontPosition = position;
    }
    const size_t behind = live.Next(cut.keptEnd);
    if (cut.keptBegin < cut.keptEnd && behind < length && live.Previous(cut.keptEnd, left) &&
        MarkerAcross(left, behind, kind, position, last) && position != frontPosition) {
      back = markers.Insert(kind, Index(position), Index(last), behindCut);
    }
    markers.Settle(front, back);
  }

  // Moves the live characters together and drops the rest.
  void Compact() {
    size_t kept = 0;
    for (size_t p = live.Next(0); p < length;) {
      const size_t runEnd = live.NextMissing(p, length);
      if (kept != p) std::char_traits<char>::move(&text[kept], chars + p, runEnd - p);
      kept += runEnd - p;
      p = live.Next(runEnd);
    }
    text.resize(kept);
  }

  std::string& text;
  const char* chars;
  size_t length;
  const TokenMap& tokens;
  PositionSet live;                       // the positions of the characters still in the text
  std::unique_ptr<PositionSet> lineEnds;  // those of them that hold a CR or an LF, once needed
  size_t lineSearchCost = 0;  // the characters the line-end searches looked at without it
  Markers markers;
  size_t frontier = 0;  // every marker that starts in front of it is in `markers`
  std::string condition;
};

}  // namespace

bool ProcessConditionalBlocks(std::string& text, const TokenMap& tokens) {
  if (text.find(kIfMarker) == std::string::npos) return true;
  if (text.size() < UINT32_MAX) return BlockResolver<std::uint32_t>(text, tokens).ResolveAll();
  return BlockResolver<std::uint64_t>(text, tokens).ResolveAll();
}
