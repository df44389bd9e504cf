#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <vector>

/// The three markers of a conditional block.
enum class MarkerKind : std::uint8_t { kIf, kElse, kEndIf };

/// The markers of a text whose conditional blocks are being resolved, with what a walk over
/// them from the front with a nesting stack gives: for each %IF% its %ENDIF% and its own
/// %ELSE% markers. The walk is kept up to date as cuts change the text, instead of being made
/// again for every pass:
/// - each %IF% knows its %ENDIF% (its partner) and the list of its %ELSE% markers;
/// - the %ELSE% and %ENDIF% markers that no %IF% holds (the strays) stand in groups, each its
///   %ELSE% markers and the %ENDIF% that ends them; only the last group may lack that %ENDIF%;
/// - the %IF% markers that have no %ENDIF% yet (the open ones) stand in a stack, first one
///   first; every stray lies in front of them.
/// A cut leaves the walk right for every marker but a few near its ends; Remove and Settle mend
/// those in time proportional to the markers that the cut removes.
/// `Index` holds positions in the text and marker numbers.
template <typename Index>
class BlockMarkers {
 public:
  static constexpr Index kNone = std::numeric_limits<Index>::max();

  struct Marker {
    Index position;  // of the first '%'
    Index last;      // of the last '%'
    Index previous;  // the neighbours among the markers of the text, by position
    Index next;
    Index partner;   // %IF%: its %ENDIF%; %ENDIF%: its %IF%; kNone when there is none
    Index elseLink;  // %IF%: the first of its %ELSE% markers; %ELSE%: the next in its list
    Index lastElse;  // %IF%: the last of its %ELSE% markers
    MarkerKind kind;
    bool removed;
  };

  /// Where a pass cuts the text: it removes the positions [head's, keptBegin) and
  /// [keptEnd, cutEnd), keeping the part in between.
  struct Cut {
    Index head;       // the %IF% of the block, the first marker of the text
    Index endMarker;  // the marker at keptEnd: the block's %ELSE% or %ENDIF%
    Index keptBegin;
    Index keptEnd;
    Index cutEnd;
  };

  const Marker& operator[](Index marker) const { return markers[marker]; }
  /// The first marker of the text, or kNone.
  Index First() const { return first; }
  /// How many %IF% markers the list holds.
  size_t IfCount() const { return ifCount; }

  /// Adds a marker found behind every other one, walking it as the walk comes to it.
  Index Append(MarkerKind kind, Index position, Index last);

  /// Removes the markers that the cut removes, lets go of what the removed %IF% markers
  /// held and reopens the %IF% whose %ENDIF% the cut broke. Returns the marker in front of
  /// which a marker formed at the end of the kept part belongs (kNone: at the end).
  Index Remove(const Cut& cut);
  /// Adds a marker that the cut formed, in front of `before` (kNone: at the end).
  Index Insert(MarkerKind kind, Index position, Index last, Index before);
  /// Walks what the last Remove left open: the marker formed at the front of the text
  /// (`front`), the one formed at the end of the kept part (`back`), the reopened %IF%,
  /// and the strays of the removed %IF% markers. Either marker may be kNone.
  void Settle(Index front, Index back);

 private:
  struct StrayGroup {
    Index firstElse;
    Index lastElse;
    Index endIf;
  };

  Index NewMarker(MarkerKind kind, Index position, Index last);
  void Link(Index marker, Index before);
  void Unlink(Index from, Index to);
  void Pair(Index ifMarker, Index endIf);
  void AppendElses(Index ifMarker, Index firstElse, Index lastElse);
  Index MarkRemoved(Index from, Index bound);
  void DropRemovedStrays();
  StrayGroup LetGo(Index ifMarker);
  void CollectLetGo(Index from, Index to, std::vector<StrayGroup>& groups);
  void AddStrays(const StrayGroup& group);
  void Absorb(Index ifMarker);

  // The records, in chunks that never move: growing copies nothing and holds no memory
  // beyond the last chunk.
  class Store {
   public:
    Marker& operator[](Index marker) { return chunks[marker >> kShift][marker & kMask]; }
    const Marker& operator[](Index marker) const {
      return chunks[marker >> kShift][marker & kMask];
    }
    Index Add() {
      // Left uninitialised: every record is written before it is read.
      if ((count & kMask) == 0) chunks.emplace_back(new Marker[kMask + 1]);
      return Index(count++);
    }

   private:
    static constexpr size_t kShift = 10;
    static constexpr size_t kMask = (size_t(1) << kShift) - 1;
    std::vector<std::unique_ptr<Marker[]>> chunks;
    size_t count = 0;
  };

  Store markers;
  Index freeList = kNone;
  Index first = kNone;
  Index lastMarker = kNone;
  size_t ifCount = 0;
  std::deque<StrayGroup> strays;
  std::deque<Index> open;
  // Carried from Remove to Settle.
  Index reopened = kNone;
  std::vector<StrayGroup> keptStrays;
  std::vector<StrayGroup> scratch;
};

extern template class BlockMarkers<std::uint32_t>;
extern template class BlockMarkers<std::uint64_t>;
