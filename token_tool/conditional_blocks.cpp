#include "conditional_blocks.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "condition_evaluator.h"
#include "live_text.h"

// The passes work on a LiveText: a pass only deletes characters (the part of the block that
// is not kept, and the rest of the line it ends on), so the text of every pass is the
// original with some runs deleted, and positions stay comparable. A pass looks at its block
// and at the six characters in front of it: a marker is at most seven characters long, so
// markers that the previous cut formed where two pieces now meet start no earlier than
// that, and no marker starts in the text before them (the previous pass found none there).
// Walking a block to its %ENDIF% also learns where every block nested in it ends; while no
// deletion has touched such a block, the pass that finds it first takes its end from there
// instead of walking it again, so deep nesting costs no more than a flat text.

namespace {

enum class MarkerKind { If, Else, EndIf };

/// One occurrence of "%IF%", "%ELSE%" or "%ENDIF%": where its first and its last '%' stand.
struct ConditionalMarker {
  MarkerKind kind;
  size_t position;
  size_t last;
};

/// The block that a pass resolves: its markers, and whether it holds an %ELSE% of its own.
struct Block {
  ConditionalMarker open;
  bool hasElse;
  ConditionalMarker otherwise;
  ConditionalMarker close;
};

/// What a walk learnt about a block nested in the block it walked.
struct KnownBlock {
  bool hasElse;
  ConditionalMarker otherwise;
  bool secondElse;
  ConditionalMarker close;
  size_t deletions;  // LiveText::DeletionsMeeting over the block when it was learnt
};

/// A block nested in the one being walked whose %ENDIF% has not come yet.
struct NestedBlock {
  size_t position;
  KnownBlock learnt;
};

/// The part of a block that stays: [begin, end).
struct KeptPart {
  size_t begin;
  size_t end;
};

// How many characters in front of a cut can belong to a marker that crosses it.
const size_t kMarkerReach = 6;

template <typename Text>
class BlockResolver {
 public:
  BlockResolver(Text& liveText, const TokenMap& conditionTokens)
      : text(liveText), tokens(conditionTokens) {}

  bool ResolveAll() {
    for (;;) {
      Block block = {};
      if (!FindFirstMarker(block.open)) return true;
      if (block.open.kind != MarkerKind::If) return !HoldsIfMarker(block.open.position);
      if (!FindBlockEnd(block)) return false;
      if (!ResolveBlock(block)) return false;
    }
  }

 private:
  // True when the characters after `position` spell `rest`; `last` is then the last of them.
  bool Spells(size_t position, const char* rest, size_t& last) {
    for (const char* c = rest; *c != '\0'; ++c) {
      position = text.Next(position);
      if (position == text.End() || text.At(position) != wxStringCharType(*c)) return false;
    }
    last = position;
    return true;
  }

  bool MarkerAt(size_t position, ConditionalMarker& marker) {
    if (text.At(position) != '%') return false;
    marker.position = position;
    const size_t second = text.Next(position);
    if (second == text.End()) return false;
    if (text.At(second) == 'I') {
      marker.kind = MarkerKind::If;
      return Spells(position, "IF%", marker.last);
    }
    if (text.At(second) != 'E') return false;
    if (Spells(position, "ELSE%", marker.last)) {
      marker.kind = MarkerKind::Else;
      return true;
    }
    marker.kind = MarkerKind::EndIf;
    return Spells(position, "ENDIF%", marker.last);
  }

  bool FindFirstMarker(ConditionalMarker& marker) {
    for (size_t p = text.LiveFrom(scanFrom); p < text.End(); p = text.Next(p)) {
      if (MarkerAt(p, marker)) return true;
    }
    return false;
  }

  bool HoldsIfMarker(size_t from) {
    ConditionalMarker marker;
    for (size_t p = text.LiveFrom(from); p < text.End(); p = text.Next(p)) {
      if (MarkerAt(p, marker) && marker.kind == MarkerKind::If) return true;
    }
    return false;
  }

  // Takes what an earlier walk learnt about the block, if nothing was deleted in it since.
  bool RecallBlockEnd(Block& block, bool& found) {
    typename std::unordered_map<size_t, KnownBlock>::const_iterator entry =
        known.find(block.open.position);
    if (entry == known.end()) return false;
    const KnownBlock& learnt = entry->second;
    if (text.DeletionsMeeting(block.open.position, learnt.close.last) != learnt.deletions)
      return false;
    block.hasElse = learnt.hasElse;
    block.otherwise = learnt.otherwise;
    block.close = learnt.close;
    found = !learnt.secondElse;
    return true;
  }

  // Walks the markers behind the block's %IF% with the nesting depth, taking the first
  // %ELSE% and the first %ENDIF% of the block's own level. False when a second %ELSE% of
  // that level comes first, or when the text ends first.
  bool FindBlockEnd(Block& block) {
    bool found = false;
    if (RecallBlockEnd(block, found)) return found;
    block.hasElse = false;
    nested.clear();
    ConditionalMarker marker;
    for (size_t p = text.Next(block.open.position); p < text.End(); p = text.Next(p)) {
      if (!MarkerAt(p, marker)) continue;
      switch (marker.kind) {
        case MarkerKind::If:
          nested.push_back(NestedBlock{p, KnownBlock{false, marker, false, marker, 0}});
          break;
        case MarkerKind::Else:
          if (!nested.empty()) {
            KnownBlock& learnt = nested.back().learnt;
            learnt.secondElse = learnt.hasElse;
            if (!learnt.hasElse) learnt.otherwise = marker;
            learnt.hasElse = true;
            break;
          }
          if (block.hasElse) return false;
          block.hasElse = true;
          block.otherwise = marker;
          break;
        case MarkerKind::EndIf:
          if (!nested.empty()) {
            NestedBlock& inner = nested.back();
            inner.learnt.close = marker;
            inner.learnt.deletions = text.DeletionsMeeting(inner.position, marker.last);
            known[inner.position] = inner.learnt;
            nested.pop_back();
            break;
          }
          block.close = marker;
          return true;
      }
    }
    return false;
  }

  size_t FindPercent(size_t from) {
    size_t p = text.LiveFrom(from);
    while (p < text.End() && text.At(p) != '%') p = text.Next(p);
    return p;
  }

  // The first line-end character (CR or LF) at or after `from`, or End(). A stretch once
  // found to hold none never gains one, so the last stretch is remembered and jumped over:
  // one-line blocks nested in each other ask for the same line end pass after pass.
  size_t FindLineEndCharacter(size_t from) {
    const size_t start = text.LiveFrom(from);
    size_t p = start;
    while (p < text.End()) {
      if (p >= plainFrom && p < plainEnd) {
        p = text.LiveFrom(plainEnd);
        continue;
      }
      if (text.At(p) == '\r' || text.At(p) == '\n') break;
      p = text.Next(p);
    }
    if (start <= plainEnd && p >= plainFrom) {
      if (start < plainFrom) plainFrom = start;
      if (p > plainEnd) plainEnd = p;
    } else {
      plainFrom = start;
      plainEnd = p;
    }
    return p;
  }

  // The position of the character that ends the line at or after `from` (the LF of a
  // CR LF), or End() on the last line.
  size_t LineEnd(size_t from) {
    const size_t p = FindLineEndCharacter(from);
    if (p < text.End() && text.At(p) == '\r') {
      const size_t next = text.Next(p);
      if (next < text.End() && text.At(next) == '\n') return next;
    }
    return p;
  }

  // The kept part starts on the line after its opening line (the condition's or the
  // %ELSE%'s). When the marker that ends it stands on that opening line itself, it is the
  // text from behind the condition's closing '%' (or behind "%ELSE%") up to that marker.
  KeptPart KeptBetween(size_t openingLast, size_t endMarker) {
    const size_t behindOpening = text.Next(openingLast);
    const size_t openingLineEnd = LineEnd(behindOpening);
    size_t begin = openingLineEnd == text.End() ? openingLineEnd : text.Next(openingLineEnd);
    if (begin > endMarker) begin = behindOpening < endMarker ? behindOpening : endMarker;
    return KeptPart{begin, endMarker};
  }

  // False when the block's condition can't be read. Otherwise replaces the block and the
  // rest of its last line by its kept part.
  bool ResolveBlock(const Block& block) {
    const size_t conditionOpen = FindPercent(text.Next(block.open.last));
    if (conditionOpen == text.End()) return false;
    const size_t conditionClose = FindPercent(text.Next(conditionOpen));
    if (conditionClose == text.End()) return false;
    const wxString condition = text.Slice(text.Next(conditionOpen), conditionClose);

    const size_t cutEnd = LineEnd(text.Next(block.close.last));
    KeptPart kept = {block.close.position, block.close.position};
    if (EvaluateCondition(condition, tokens)) {
      kept = KeptBetween(conditionClose,
                         block.hasElse ? block.otherwise.position : block.close.position);
    } else if (block.hasElse) {
      kept = KeptBetween(block.otherwise.last, block.close.position);
    }

    text.Delete(block.open.position, kept.begin);
    text.Delete(kept.end, cutEnd == text.End() ? cutEnd : cutEnd + 1);
    scanFrom = block.open.position;
    size_t previous;
    for (size_t i = 0; i < kMarkerReach && text.Previous(scanFrom, previous); ++i)
      scanFrom = previous;
    return true;
  }

  Text& text;
  const TokenMap& tokens;
  std::unordered_map<size_t, KnownBlock> known;  // by the position of the %IF%
  std::vector<NestedBlock> nested;
  size_t scanFrom = 0;  // no marker of the text starts in front of it
  // No line-end character lives in [plainFrom, plainEnd).
  size_t plainFrom = 0;
  size_t plainEnd = 0;
};

template <typename Index>
bool ResolveIn(wxString& text, const TokenMap& tokens) {
  LiveText<Index> live(text);
  const bool resolved = BlockResolver<LiveText<Index>>(live, tokens).ResolveAll();
  wxString result = live.Gather();
  text.swap(result);
  return resolved;
}

}  // namespace

bool ProcessConditionalBlocks(wxString& text, const TokenMap& tokens) {
  static const wxString kIfMarker("%IF%");
  if (text.find(kIfMarker) == wxString::npos) return true;
  if (text.length() < UINT32_MAX) return ResolveIn<std::uint32_t>(text, tokens);
  return ResolveIn<size_t>(text, tokens);
}

bool ProcessConditionalBlocks(std::string& text, const TokenMap& tokens) {
  if (text.find("%IF%") == std::string::npos) return true;
  wxString wide = wxString::FromUTF8(text.data(), text.size());
  const bool resolved = ProcessConditionalBlocks(wide, tokens);
  const wxScopedCharBuffer bytes = wide.utf8_str();
  text.assign(bytes.data(), bytes.length());
  return resolved;
}

bool Vorlandt::PreparseConditionalTokens(wxString& text) const {
  return ProcessConditionalBlocks(text, userTokens);
}
