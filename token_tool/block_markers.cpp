#include "block_markers.h"

// Why a cut disturbs the walk so little: the block being resolved is the first marker of the
// text and has its %ENDIF%, so nothing in front of it is open, and everything inside it is
// closed before its %ELSE% and its %ENDIF%. What the cut removes is the block's front up to
// the kept part, and its back from the kept part through the rest of the %ENDIF% line.
// - An %IF% removed from the front whose %ELSE% or %ENDIF% markers stand in the kept part
//   leaves them as strays; all such %IF% markers contain the start of the kept part, so they
//   nest, and their strays come innermost first.
// - The same holds for the %IF% markers removed from the rest of the %ENDIF% line whose
//   markers stand behind the cut; the open ones among them are the first of the stack.
// - At most one marker of the kept part reaches into the back: an %ENDIF% whose last '%' is
//   the first of the block's %ELSE% or %ENDIF%. Its %IF% is reopened and takes, like a
//   marker that the cut formed, the strays that follow it: the first group of them.
// - Markers of the kept part that lie wholly inside it keep their partners and lists, and
//   the strays behind the cut stay strays; no other marker of a live %IF% list is removed.

template <typename Index>
Index BlockMarkers<Index>::NewMarker(MarkerKind kind, Index position, Index last) {
  Index marker = freeList;
  if (marker != kNone) {
    freeList = markers[marker].next;
  } else {
    marker = markers.Add();
  }
  markers[marker] = Marker{position, last, kNone, kNone, kNone, kNone, kNone, kind, false};
  if (kind == MarkerKind::kIf) ++ifCount;
  return marker;
}

template <typename Index>
void BlockMarkers<Index>::Link(Index marker, Index before) {
  const Index after = before == kNone ? lastMarker : markers[before].previous;
  markers[marker].previous = after;
  markers[marker].next = before;
  if (after == kNone) {
    first = marker;
  } else {
    markers[after].next = marker;
  }
  if (before == kNone) {
    lastMarker = marker;
  } else {
    markers[before].previous = marker;
  }
}

// Takes the markers from `from` up to `to` (not included) out of the list and frees them.
template <typename Index>
void BlockMarkers<Index>::Unlink(Index from, Index to) {
  if (from == to) return;
  const Index before = markers[from].previous;
  if (before == kNone) {
    first = to;
  } else {
    markers[before].next = to;
  }
  if (to == kNone) {
    lastMarker = before;
  } else {
    markers[to].previous = before;
  }
  for (Index marker = from; marker != to;) {
    const Index next = markers[marker].next;
    if (markers[marker].kind == MarkerKind::kIf) --ifCount;
    markers[marker].next = freeList;
    freeList = marker;
    marker = next;
  }
}

template <typename Index>
void BlockMarkers<Index>::Pair(Index ifMarker, Index endIf) {
  markers[ifMarker].partner = endIf;
  markers[endIf].partner = ifMarker;
}

template <typename Index>
void BlockMarkers<Index>::AppendElses(Index ifMarker, Index firstElse, Index lastElse) {
  if (firstElse == kNone) return;
  Marker& owner = markers[ifMarker];
  if (owner.elseLink == kNone) {
    owner.elseLink = firstElse;
  } else {
    markers[owner.lastElse].elseLink = firstElse;
  }
  owner.lastElse = lastElse;
}

template <typename Index>
Index BlockMarkers<Index>::Append(MarkerKind kind, Index position, Index last) {
  const Index marker = NewMarker(kind, position, last);
  Link(marker, kNone);
  if (kind == MarkerKind::kIf) {
    open.push_back(marker);
    return marker;
  }
  if (!open.empty()) {
    if (kind == MarkerKind::kElse) {
      AppendElses(open.back(), marker, marker);
    } else {
      Pair(open.back(), marker);
      open.pop_back();
    }
    return marker;
  }
  if (strays.empty() || strays.back().endIf != kNone) strays.push_back({kNone, kNone, kNone});
  StrayGroup& group = strays.back();
  if (kind == MarkerKind::kEndIf) {
    group.endIf = marker;
  } else if (group.firstElse == kNone) {
    group.firstElse = group.lastElse = marker;
  } else {
    markers[group.lastElse].elseLink = marker;
    group.lastElse = marker;
  }
  return marker;
}

template <typename Index>
Index BlockMarkers<Index>::Insert(MarkerKind kind, Index position, Index last, Index before) {
  const Index marker = NewMarker(kind, position, last);
  Link(marker, before);
  return marker;
}

// Marks the markers from `from` on whose position lies before `bound`; returns the first
// marker behind them.
template <typename Index>
Index BlockMarkers<Index>::MarkRemoved(Index from, Index bound) {
  Index marker = from;
  while (marker != kNone && markers[marker].position < bound) {
    markers[marker].removed = true;
    marker = markers[marker].next;
  }
  return marker;
}

// The removed strays and open %IF% markers are the first ones: they lie on the removed rest
// of the %ENDIF% line, since every stray and every open %IF% is behind the block.
template <typename Index>
void BlockMarkers<Index>::DropRemovedStrays() {
  while (!strays.empty()) {
    StrayGroup& group = strays.front();
    while (group.firstElse != kNone && markers[group.firstElse].removed)
      group.firstElse = markers[group.firstElse].elseLink;
    if (group.firstElse == kNone) group.lastElse = kNone;
    if (group.endIf == kNone || !markers[group.endIf].removed) break;
    strays.pop_front();
  }
  while (!open.empty() && markers[open.front()].removed) open.pop_front();
}

// What a removed %IF% leaves behind: the markers of its list that live on (a removed front
// part of it is stepped over) and its %ENDIF% if that lives on.
template <typename Index>
typename BlockMarkers<Index>::StrayGroup BlockMarkers<Index>::LetGo(Index ifMarker) {
  StrayGroup group = {kNone, kNone, kNone};
  const Marker& owner = markers[ifMarker];
  if (owner.kind != MarkerKind::kIf) return group;
  Index firstElse = owner.elseLink;
  while (firstElse != kNone && markers[firstElse].removed) firstElse = markers[firstElse].elseLink;
  if (firstElse != kNone) {
    group.firstElse = firstElse;
    group.lastElse = owner.lastElse;
  }
  if (owner.partner != kNone && !markers[owner.partner].removed) {
    group.endIf = owner.partner;
    markers[group.endIf].partner = kNone;
  }
  return group;
}

template <typename Index>
void BlockMarkers<Index>::CollectLetGo(Index from, Index to, std::vector<StrayGroup>& groups) {
  for (Index marker = from; marker != to; marker = markers[marker].next) {
    const StrayGroup group = LetGo(marker);
    if (group.firstElse != kNone || group.endIf != kNone) groups.push_back(group);
  }
}

// Puts a group in front of the strays; one without an %ENDIF% joins the group behind it.
template <typename Index>
void BlockMarkers<Index>::AddStrays(const StrayGroup& group) {
  if (group.firstElse == kNone && group.endIf == kNone) return;
  if (group.endIf != kNone || strays.empty()) {
    strays.push_front(group);
    return;
  }
  StrayGroup& behind = strays.front();
  if (behind.firstElse == kNone) {
    behind.lastElse = group.lastElse;
  } else {
    markers[group.lastElse].elseLink = behind.firstElse;
  }
  behind.firstElse = group.firstElse;
}

// An %IF% in front of every stray takes the first group: its %ELSE% markers, and its
// %ENDIF% if it has one; without one it opens below every open %IF%.
template <typename Index>
void BlockMarkers<Index>::Absorb(Index ifMarker) {
  if (strays.empty()) {
    open.push_front(ifMarker);
    return;
  }
  const StrayGroup group = strays.front();
  strays.pop_front();
  AppendElses(ifMarker, group.firstElse, group.lastElse);
  if (group.endIf != kNone) {
    Pair(ifMarker, group.endIf);
  } else {
    open.push_front(ifMarker);
  }
}

template <typename Index>
Index BlockMarkers<Index>::Remove(const Cut& cut) {
  reopened = kNone;
  keptStrays.clear();
  const Index frontEnd = MarkRemoved(cut.head, cut.keptBegin);

  // The marker that the kept part ends in the middle of, if any.
  Index backFirst = cut.endMarker;
  const Index straddling = markers[cut.endMarker].previous;
  if (straddling != kNone && !markers[straddling].removed &&
      markers[straddling].position >= cut.keptBegin && markers[straddling].last >= cut.keptEnd) {
    markers[straddling].removed = true;
    backFirst = straddling;
    const Index partner = markers[straddling].partner;
    if (markers[straddling].kind == MarkerKind::kEndIf && partner != kNone &&
        !markers[partner].removed) {
      reopened = partner;
      markers[partner].partner = kNone;
    }
  }
  const Index backEnd = MarkRemoved(cut.endMarker, cut.cutEnd);

  CollectLetGo(cut.head, frontEnd, keptStrays);
  DropRemovedStrays();
  scratch.clear();
  CollectLetGo(backFirst, backEnd, scratch);
  for (const StrayGroup& group : scratch) AddStrays(group);

  Unlink(cut.head, frontEnd);
  Unlink(backFirst, backEnd);
  return backEnd;
}

template <typename Index>
void BlockMarkers<Index>::Settle(Index front, Index back) {
  if (reopened != kNone && back != kNone && markers[back].kind == MarkerKind::kEndIf) {
    Pair(reopened, back);
  } else if (reopened != kNone) {
    if (back != kNone && markers[back].kind == MarkerKind::kElse) AppendElses(reopened, back, back);
    if (back != kNone && markers[back].kind == MarkerKind::kIf) Absorb(back);
    Absorb(reopened);
  } else if (back != kNone && markers[back].kind == MarkerKind::kIf) {
    Absorb(back);
  } else if (back != kNone) {
    const bool isElse = markers[back].kind == MarkerKind::kElse;
    AddStrays({isElse ? back : kNone, isElse ? back : kNone, isElse ? kNone : back});
  }
  // The strays of the kept part stand in front of everything behind it.
  for (const StrayGroup& group : keptStrays) AddStrays(group);
  if (front != kNone && markers[front].kind == MarkerKind::kIf) {
    Absorb(front);
  } else if (front != kNone) {
    const bool isElse = markers[front].kind == MarkerKind::kElse;
    AddStrays({isElse ? front : kNone, isElse ? front : kNone, isElse ? kNone : front});
  }
  reopened = kNone;
  keptStrays.clear();
}

template class BlockMarkers<std::uint32_t>;
template class BlockMarkers<std::uint64_t>;
