/*
 * Tests PositionSet against PlainSet, a one-flag-per-position model, under random removals, plus
 * the edge cases of an empty set and removals past the end.
 */
#include "position_set.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

// The plain answers, one flag per position.
struct PlainSet {
  std::vector<bool> member;

  // First member at or after `from`; the size when there is none, also for `from` past the end.
  size_t Next(size_t from) const {
    while (from < member.size() && !member[from]) ++from;
    return from < member.size() ? from : member.size();
  }
  // The limit is clamped to the size; gives the clamped limit when every position before it is a
  // member.
  size_t NextMissing(size_t from, size_t limit) const {
    if (limit > member.size()) limit = member.size();
    while (from < limit && member[from]) ++from;
    return from < limit ? from : limit;
  }
  // Largest member strictly below `before`; `previous` is left untouched when the answer is false.
  bool Previous(size_t before, size_t& previous) const {
    if (before > member.size()) before = member.size();
    while (before > 0) {
      if (member[--before]) {
        previous = before;
        return true;
      }
    }
    return false;
  }
};

// Removes random ranges, short ones and ones across many words, and compares every query
// at random positions with the plain answers, for lengths on and off a word boundary.
TEST(PositionSetTest, AgreesWithAPlainSetWhileRangesAreRemoved) {
  // Fixed seed, so a failing run repeats exactly.
  std::mt19937 random(7);
  // 63, 64 and 65 sit around a 64-bit word boundary; 1000 and 5003 are no multiple of 64.
  for (const size_t length :
       {size_t(1), size_t(63), size_t(64), size_t(65), size_t(1000), size_t(4096), size_t(5003)}) {
    for (const bool full : {true, false}) {
      PositionSet set(length, full, true);
      PlainSet plain{std::vector<bool>(length, full)};
      // About one position in three is inserted, and Seal is called before any Remove or query.
      if (!full) {
        for (size_t p = 0; p < length; ++p) {
          if (random() % 3 == 0) {
            set.Insert(p);
            plain.member[p] = true;
          }
        }
        set.Seal();
      }
      for (int round = 0; round < 120; ++round) {
        const size_t from = random() % (length + 1);
        // Mostly short spans, but one in four runs up to the whole length, so ranges often pass
        // the end.
        const size_t span = random() % 4 == 0 ? random() % (length + 1) : random() % 8;
        const size_t to = from + span;
        set.Remove(from, to);
        for (size_t p = from; p < to && p < length; ++p) plain.member[p] = false;
        for (int query = 0; query < 10; ++query) {
          // Up to length + 1, so queries past the end are covered.
          const size_t at = random() % (length + 2);
          ASSERT_EQ(set.Next(at), plain.Next(at)) << length << " at " << at;
          const size_t limit = at + random() % 200;
          ASSERT_EQ(set.NextMissing(at, limit), plain.NextMissing(at, limit)) << length;
          // Both start at 0, so an output left untouched on a false answer still compares equal.
          size_t got = 0;
          size_t expected = 0;
          ASSERT_EQ(set.Previous(at, got), plain.Previous(at, expected)) << length << " " << at;
          ASSERT_EQ(got, expected) << length << " at " << at;
          if (at < length) {
            ASSERT_EQ(set.Contains(at), bool(plain.member[at])) << length;
          }
        }
      }
    }
  }
}

TEST(PositionSetTest, EmptySetAndRemovalsBeyondTheEnd) {
  PositionSet empty(0, true, true);
  size_t previous = 0;
  EXPECT_EQ(empty.Next(0), 0u);
  EXPECT_FALSE(empty.Previous(0, previous));
  EXPECT_EQ(empty.NextMissing(0, 5), 0u);

  PositionSet set(130, true, true);
  // A range past the end is cut at 130; Remove(0, 0) is empty and changes nothing.
  set.Remove(100, 1000);
  set.Remove(0, 0);
  EXPECT_EQ(set.Next(99), 99u);
  // Nothing remains from 100 on, so Next gives the length, 130.
  EXPECT_EQ(set.Next(100), 130u);
  EXPECT_EQ(set.NextMissing(0, 1000), 100u);
  EXPECT_TRUE(set.Previous(130, previous));
  EXPECT_EQ(previous, 99u);
  set.Remove(0, 130);
  EXPECT_EQ(set.Next(0), 130u);
  EXPECT_FALSE(set.Previous(130, previous));
}

}  // namespace
