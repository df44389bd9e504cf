#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <wx/string.h>

/// A text from which ranges of characters are deleted, one after the other. The characters
/// that are left keep their original positions and order, so a position stays valid for as
/// long as its character lives, and stepping over deleted runs costs amortised constant time.
/// `Index` holds a position; 32 bits keep the tables small for every text shorter than 4 G.
template <typename Index>
class LiveText {
 public:
  /// Copies nothing: `text` must outlive this object and stay unchanged.
  explicit LiveText(const wxString& text) : chars(text.wx_str()), length(text.length()) {
    // Filled by push_back: sizing the tables first would write every entry twice.
    forward.reserve(length + 1);
    backward.reserve(length + 1);
    for (size_t i = 0; i <= length; ++i) {
      forward.push_back(Index(i));
      backward.push_back(Index(i));
    }
  }

  /// The position behind the last character; never deleted.
  size_t End() const { return length; }
  /// The character at a live position before End().
  wxStringCharType At(size_t position) const { return chars[position]; }
  /// The first live position at or after `position` (End() when there is none).
  size_t LiveFrom(size_t position) {
    if (position >= length) return length;
    if (forward[position] == position) return position;
    return FindRoot(forward, position);
  }
  /// The first live position after `position`.
  size_t Next(size_t position) { return LiveFrom(position + 1); }
  /// The last live position before `position`; false when there is none.
  bool Previous(size_t position, size_t& previous) {
    // backward[i] stands for position i - 1; entry 0 is a live mark in front of the text.
    const size_t root = FindRoot(backward, position < length ? position : length);
    if (root == 0) return false;
    previous = root - 1;
    return true;
  }

  /// Deletes the live characters whose positions lie in [from, to).
  void Delete(size_t from, size_t to) {
    if (to > length) to = length;
    if (from >= to) return;
    if (!rangeBegins.empty()) {
      Count(rangeBegins, from);
      Count(rangeEnds, to);
    }
    for (size_t i = LiveFrom(from); i < to; i = LiveFrom(i + 1)) {
      forward[i] = Index(i + 1);
      backward[i + 1] = Index(i);
    }
  }

  /// How many calls of Delete, counted from the first call of this function on, were given
  /// a range that meets [from, to]. While it stays the same, the characters of [from, to]
  /// are unchanged.
  size_t DeletionsMeeting(size_t from, size_t to) {
    if (rangeBegins.empty()) {
      rangeBegins.assign(length + 2, 0);
      rangeEnds.assign(length + 2, 0);
    }
    // A range [b, e) meets [from, to] unless it ends at or before `from` or begins after
    // `to`; since b < e, those that end at or before `from` are among those that begin up
    // to `to`.
    return CountUpTo(rangeBegins, to) - CountUpTo(rangeEnds, from);
  }

  /// The live characters between two positions, `from` included, `to` not.
  wxString Slice(size_t from, size_t to) {
    wxString slice;
    for (size_t i = LiveFrom(from); i < to; i = Next(i)) slice += chars[i];
    return slice;
  }

  /// All live characters, in order.
  wxString Gather() {
    wxString text;
    text.reserve(length);
    size_t i = LiveFrom(0);
    while (i < length) {
      size_t runEnd = i + 1;
      while (runEnd < length && forward[runEnd] == runEnd) ++runEnd;
      text.append(chars + i, runEnd - i);
      i = LiveFrom(runEnd);
    }
    return text;
  }

 private:
  // Follows the links to the live root and points every visited entry straight at it.
  static size_t FindRoot(std::vector<Index>& links, size_t position) {
    size_t root = position;
    while (links[root] != root) root = links[root];
    while (links[position] != root) {
      const size_t next = links[position];
      links[position] = Index(root);
      position = next;
    }
    return root;
  }

  // Fenwick tree: one more range at `position`.
  static void Count(std::vector<size_t>& tree, size_t position) {
    for (size_t i = position + 1; i < tree.size(); i += i & (~i + 1)) ++tree[i];
  }
  // Fenwick tree: the ranges at or before `position`.
  static size_t CountUpTo(const std::vector<size_t>& tree, size_t position) {
    size_t count = 0;
    for (size_t i = position + 1; i > 0; i -= i & (~i + 1)) count += tree[i];
    return count;
  }

  const wxStringCharType* chars;
  size_t length;
  // Union-find over positions: a live position is its own root; a deleted one leads to a
  // later (forward) or, shifted by one, an earlier (backward) position.
  std::vector<Index> forward;
  std::vector<Index> backward;
  // The ranges given to Delete, by their first and by their end position.
  std::vector<size_t> rangeBegins;
  std::vector<size_t> rangeEnds;
};
