/*
 * Keeps one bit per position in 64-bit words, plus link arrays that searches read only for words
 * that have lost every member. Construction fills the bits, Seal links the words Insert left
 * empty, and ClearBits writes a word's links the moment Remove empties it. Next, Previous and
 * Remove cross runs of empty words through FindForward and FindBackward, while NextMissing reads
 * the bits alone.
 */
#include "position_set.h"

#include <algorithm>

#include "memory_guard.h"

namespace {

const std::uint64_t kAllBits = ~std::uint64_t(0);

// Both need a nonzero word, since the builtins have no defined result for zero; every caller
// checks first.
size_t LowestBit(std::uint64_t bits) {
  return size_t(__builtin_ctzll(bits));
}

size_t HighestBit(std::uint64_t bits) {
  return size_t(63 - __builtin_clzll(bits));
}

}  // namespace

// The arrays are left uninitialised and advised to large pages before they are first
// touched: a long text then costs a few page faults, and the links only where words empty.
PositionSet::PositionSet(size_t size, bool full, bool withPrevious)
    : length(size),
      linkBackward(withPrevious),
      wordCount((size + 63) / 64),
      words(new std::uint64_t[wordCount]),
      forward(new size_t[wordCount + 1]),
      backward(withPrevious ? new size_t[wordCount + 1] : nullptr) {
  AdviseLargePages(words.get(), wordCount * sizeof(std::uint64_t));
  AdviseLargePages(forward.get(), (wordCount + 1) * sizeof(size_t));
  if (withPrevious) AdviseLargePages(backward.get(), (wordCount + 1) * sizeof(size_t));
  // For length 70 there are 2 words, and when full the second keeps only its low 6 bits, positions
  // 64 to 69.
  std::fill(words.get(), words.get() + wordCount, full ? kAllBits : 0);
  // The bits behind the last position stay clear, so that searches never report them.
  if (full && size % 64 != 0) words[wordCount - 1] = (std::uint64_t(1) << (size % 64)) - 1;
}

// A word that still has members keeps uninitialised links, which are never read while it has any.
void PositionSet::Seal() {
  for (size_t w = 0; w < wordCount; ++w) {
    if (words[w] != 0) continue;
    forward[w] = w + 1;
    if (linkBackward) backward[w + 1] = w;
  }
}

// Both follow the links to the word that ends them, halving the path on the way.
size_t PositionSet::FindForward(size_t word) {
  // With forward[1]=2, forward[2]=3, forward[3]=4 and words 1 to 3 empty, starting at 1 rewrites
  // forward[1] to 3, then steps to 3 and to 4.
  while (word < wordCount && words[word] == 0) {
    size_t next = forward[word];
    if (next < wordCount && words[next] == 0) forward[word] = next = forward[next];
    word = next;
  }
  return word;
}

// Takes the index one above a word, so that 0 can mean there is no earlier word.
size_t PositionSet::FindBackward(size_t index) {
  while (index > 0 && words[index - 1] == 0) {
    size_t next = backward[index];
    if (next > 0 && words[next - 1] == 0) backward[index] = next = backward[next];
    index = next;
  }
  return index;
}

size_t PositionSet::Next(size_t position) {
  if (position >= length) return length;
  size_t w = position >> 6;
  const std::uint64_t bits = words[w] & (kAllBits << (position & 63));
  if (bits != 0) return (w << 6) + LowestBit(bits);
  // w + 1 may equal wordCount, which FindForward returns at once.
  w = FindForward(w + 1);
  if (w == wordCount) return length;
  return (w << 6) + LowestBit(words[w]);
}

size_t PositionSet::NextMissing(size_t position, size_t limit) const {
  if (limit > length) limit = length;
  if (position >= limit) return limit;
  size_t w = position >> 6;
  std::uint64_t gaps = ~words[w] & (kAllBits << (position & 63));
  while (gaps == 0) {
    // Stops once the next word starts at or past limit.
    if (++w << 6 >= limit) return limit;
    gaps = ~words[w];
  }
  // Clips a gap beyond limit: with limit 70 and positions 64 to 69 members, a search from 64 finds
  // bit 70 and returns 70.
  const size_t missing = (w << 6) + LowestBit(gaps);
  return missing < limit ? missing : limit;
}

bool PositionSet::Previous(size_t position, size_t& previous) {
  if (position == 0) return false;
  if (position > length) position = length;
  const size_t last = position - 1;
  const size_t w = last >> 6;
  const std::uint64_t bits = words[w] & (kAllBits >> (63 - (last & 63)));
  if (bits != 0) {
    previous = (w << 6) + HighestBit(bits);
    return true;
  }
  // Passing w as the index searches the words before word w.
  const size_t index = FindBackward(w);
  if (index == 0) return false;
  previous = ((index - 1) << 6) + HighestBit(words[index - 1]);
  return true;
}

// A word already empty returns at the first check, keeping its links.
void PositionSet::ClearBits(size_t word, std::uint64_t mask) {
  if ((words[word] & mask) == 0) return;
  words[word] &= ~mask;
  if (words[word] != 0) return;
  forward[word] = word + 1;
  if (linkBackward) backward[word + 1] = word;
}

void PositionSet::Remove(size_t from, size_t to) {
  if (to > length) to = length;
  if (from >= to) return;
  const size_t first = from >> 6;
  const size_t last = (to - 1) >> 6;
  // For from 10 and to 140, word 0 loses bits 10 to 63, word 1 is cleared by the loop, and word 2
  // loses bits 0 to 11.
  const std::uint64_t firstMask = kAllBits << (from & 63);
  const std::uint64_t lastMask = kAllBits >> (63 - ((to - 1) & 63));
  if (first == last) {
    ClearBits(first, firstMask & lastMask);
    return;
  }
  ClearBits(first, firstMask);
  // Only the words that still have members are visited.
  for (size_t w = FindForward(first + 1); w < last; w = FindForward(w + 1)) ClearBits(w, kAllBits);
  ClearBits(last, lastMask);
}
