#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

/// A set of positions in [0, length) from which positions are only ever removed, one bit per
/// position. Finding the next member (and the previous one, when asked for at construction)
/// costs near-constant amortised time however many removed positions lie in between: each
/// word of 64 positions without a member left is linked to the next (and the previous) word,
/// and the links are shortened as they are followed. A link is written only when its word
/// loses its last member, so memory that no removal reaches is never touched.
class PositionSet {
 public:
  /// Every position of [0, length) is a member when `full`, none otherwise (see Insert).
  PositionSet(size_t length, bool full, bool withPrevious);

  /// Makes `position` a member; only before the first Remove.
  void Insert(size_t position) { words[position >> 6] |= std::uint64_t(1) << (position & 63); }
  /// Links the words that have no member; call once, after the Insert calls.
  void Seal();

  size_t Length() const { return length; }
  bool Contains(size_t position) const {
    return position < length && (words[position >> 6] >> (position & 63) & 1) != 0;
  }
  /// The first member at or after `position`, or Length().
  size_t Next(size_t position);
  /// The first position in [position, limit) that is not a member, or `limit` (at most
  /// Length()); the cost grows with the distance searched.
  size_t NextMissing(size_t position, size_t limit) const;
  /// The last member before `position`; false when there is none.
  bool Previous(size_t position, size_t& previous);
  /// Removes the members in [from, to); the cost does not grow with the words that had none.
  void Remove(size_t from, size_t to);

 private:
  void ClearBits(size_t word, std::uint64_t mask);
  size_t FindForward(size_t word);
  size_t FindBackward(size_t index);

  size_t length;
  bool linkBackward;
  size_t wordCount;
  std::unique_ptr<std::uint64_t[]> words;
  // Read only for a word without members: forward[w] then leads to a later word, ending at a
  // word with members or at wordCount. backward[w + 1] stands for word w in the same way,
  // leading to an earlier word, ending at one with members or at 0 for "none".
  std::unique_ptr<size_t[]> forward;
  std::unique_ptr<size_t[]> backward;
};
