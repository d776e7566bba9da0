// tests/compare_test.cpp - operator== and operator!= of TAG_LIST.

#include <climits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tag_list/tag_list.h"
#include "tests/support/storage_checks.h"

namespace {

using CompareTest = StorageCheckedTest;

// A list's history: every tag added without the duplicate check, then each
// of `removed` removed once, leaving a hole. Nothing added means no header.
struct HISTORY {
  std::vector<int> added;
  std::vector<int> removed = {};
};

void build(TAG_LIST& list, const HISTORY& history) {
  for (int tag : history.added) ASSERT_GE(list.add_no_check(tag), 0) << tag;
  for (int tag : history.removed) ASSERT_GE(list.remove(tag), 0) << tag;
}

// Both operators, from both sides, must agree with `equal`.
void expect_comparison(TAG_LIST& a, TAG_LIST& b, bool equal) {
  EXPECT_EQ(a == b, equal);
  EXPECT_EQ(b == a, equal);
  EXPECT_EQ(a != b, !equal);
  EXPECT_EQ(b != a, !equal);
}

struct COMPARE_CASE {
  const char* what;
  HISTORY a;
  HISTORY b;
  bool equal;
};

const COMPARE_CASE kCases[] = {
    {"two handles without a header", {}, {}, true},
    {"no header against an emptied header", {}, {{4}, {4}}, false},
    {"two emptied headers", {{1}, {1}}, {{2, 3}, {3, 2}}, true},
    {"order ignored", {{5, 7}}, {{7, 5}}, true},
    {"hole ignored", {{5, 6, 7}, {6}}, {{7, 5}}, true},
    {"duplicates count", {{5, 5, 7}}, {{5, 7, 7}}, false},
    {"duplicates in any order", {{5, 5, 7}}, {{5, 7, 5}}, true},
    {"counts differ", {{5, 7}}, {{5, 7, 9}}, false},
    {"smallest tag differs", {{4, 7}}, {{5, 7}}, false},
    {"largest tag differs", {{5, 7}}, {{5, 8}}, false},
    {"single tag behind a hole, same", {{3, 9}, {3}}, {{9}}, true},
    {"single tag behind a hole, other", {{3, 9}, {3}}, {{3}}, false},
    {"single tag against an emptied header", {{3}}, {{3}, {3}}, false},
    // A comparator that subtracts overflows on these and orders inconsistently.
    {"extremes and signs", {{INT_MAX, -1, INT_MIN, 1}}, {{1, INT_MIN, INT_MAX, -1}}, true},
    {"extremes duplicated", {{INT_MIN, INT_MAX, INT_MIN}}, {{INT_MAX, INT_MIN, INT_MIN}}, true},
    {"extremes counted apart", {{INT_MIN, INT_MAX, INT_MIN}}, {{INT_MIN, INT_MAX, INT_MAX}}, false},
    {"negative and its opposite", {{-5, 5}}, {{5, 5}}, false},
};

// Compares the operands as given, each keeping its constness and value
// category, so that the pair picks the overloads a client's would.
template <typename LEFT, typename RIGHT>
void expect_in_form(LEFT&& left, RIGHT&& right, bool equal) {
  EXPECT_EQ(std::forward<LEFT>(left) == std::forward<RIGHT>(right), equal);
  EXPECT_EQ(std::forward<LEFT>(left) != std::forward<RIGHT>(right), !equal);
}

bool same(const TAG_LIST& x, const TAG_LIST& y) { return x == y; }

// Const lists and temporaries compare by their tags too. Without const forms
// of the operators these compiled into a comparison of the two slot array
// pointers, which called equal lists unequal.
void expect_const_and_temporary_forms(TAG_LIST& a, TAG_LIST& b, bool equal) {
  const TAG_LIST& const_a = a;
  const TAG_LIST& const_b = b;
  EXPECT_EQ(same(a, b), equal);
  EXPECT_EQ(a == TAG_LIST(b), equal);
  expect_in_form(const_a, const_b, equal);
  expect_in_form(a, const_b, equal);
  expect_in_form(const_a, b, equal);
  expect_in_form(a, TAG_LIST(b), equal);
  expect_in_form(TAG_LIST(a), b, equal);
  expect_in_form(const_a, TAG_LIST(b), equal);
  expect_in_form(TAG_LIST(a), const_b, equal);
  expect_in_form(TAG_LIST(a), TAG_LIST(b), equal);
}

TEST_F(CompareTest, EqualityTable) {
  for (const COMPARE_CASE& c : kCases) {
    SCOPED_TRACE(c.what);
    TAG_LIST a;
    TAG_LIST b;
    build(a, c.a);
    build(b, c.b);
    expect_comparison(a, b, c.equal);
    expect_const_and_temporary_forms(a, b, c.equal);
    // Comparing never gives a handle a header.
    EXPECT_EQ(static_cast<const int*>(a) == nullptr, c.a.added.empty());
    EXPECT_EQ(static_cast<const int*>(b) == nullptr, c.b.added.empty());
  }
}

// Every slot of an unindexed list in use, half of them holes.
TEST_F(CompareTest, FullSmallListWithHoles) {
  HISTORY holed;
  HISTORY odd_reversed;
  for (int tag = 1; tag <= 32; ++tag) {
    holed.added.push_back(tag);
    if (tag % 2 == 0) holed.removed.push_back(tag);
  }
  for (int tag = 31; tag >= 1; tag -= 2) odd_reversed.added.push_back(tag);
  TAG_LIST a;
  TAG_LIST b;
  build(a, holed);
  build(b, odd_reversed);
  ASSERT_EQ(a.count(), 32);
  expect_comparison(a, b, true);

  ASSERT_EQ(b.remove(1), 15);  // the last valid tag of a differs now
  ASSERT_EQ(b.add(33), 16);
  expect_comparison(a, b, false);
}

TEST_F(CompareTest, SelfComparison) {
  const HISTORY histories[] = {{}, {{4}, {4}}, {{9}}, {{5, 6, 5, 7}, {6}}};
  for (const HISTORY& history : histories) {
    TAG_LIST list;
    build(list, history);
    const TAG_LIST& self = list;
    EXPECT_TRUE(list == list);
    EXPECT_FALSE(list != list);
    EXPECT_TRUE(self == self);
    EXPECT_FALSE(self != self);
    EXPECT_TRUE(list == self);
  }
}

// reset, two next, compare: the third next still gives the third valid tag,
// whichever side the list is on, whatever the answer.
TEST_F(CompareTest, CursorsPutBack) {
  const HISTORY partners[] = {{{50, 40, 30, 10}}, {{11, 12, 13, 14}}};
  for (const HISTORY& partner : partners) {
    for (bool list_on_left : {true, false}) {
      TAG_LIST list;
      TAG_LIST other;
      build(list, {{10, 20, 30, 40, 50}, {20}});
      build(other, partner);
      list.reset();
      ASSERT_EQ(list.next(), 10);
      ASSERT_EQ(list.next(), 30);
      other.reset();
      ASSERT_EQ(other.next(), partner.added[0]);

      TAG_LIST& left = list_on_left ? list : other;
      TAG_LIST& right = list_on_left ? other : list;
      (void)(left == right);
      (void)(left != right);

      EXPECT_EQ(list.next(), 40);
      EXPECT_EQ(other.next(), partner.added[1]);
    }
  }
}

// The single-tag shortcut walks too, and must put the cursor back.
TEST_F(CompareTest, CursorPutBackForSingleTags) {
  TAG_LIST behind_hole;
  TAG_LIST single;
  build(behind_hole, {{3, 9}, {3}});
  build(single, {{9}});
  behind_hole.reset();
  single.reset();
  ASSERT_TRUE(behind_hole == single);
  EXPECT_EQ(behind_hole.next(), 9);
  EXPECT_EQ(single.next(), 9);
}

// n tags from `first` on, ascending.
std::vector<int> run_of(int first, int n) {
  std::vector<int> tags;
  for (int i = 0; i < n; ++i) tags.push_back(first + i);
  return tags;
}

int& slot(TAG_LIST& list, int position) {
  return const_cast<int*>(static_cast<const int*>(list))[position];
}

// A header whose valid count disagrees with its slots cannot arise through
// the interface; it is forged here by writing through the slot pointer. The
// comparison must neither read buffer entries the walk did not fill nor stop
// the walk early and miss a tag; the digit sort of long lists must not write
// a tag past its buffers.
TEST_F(CompareTest, CountDisagreeingWithSlotsIsUnequal) {
  for (int n : {2, 2000}) {  // the comparison sort; the digit sort
    SCOPED_TRACE(n);
    TAG_LIST clean;
    build(clean, {run_of(5, n)});

    TAG_LIST too_few;  // valid count n, n - 1 non-zero slots
    build(too_few, {run_of(5, n)});
    slot(too_few, 1) = 0;
    TAG_LIST too_few_twin;
    build(too_few_twin, {run_of(5, n)});
    slot(too_few_twin, 1) = 0;
    expect_comparison(too_few, clean, false);
    expect_comparison(too_few, too_few_twin, false);

    TAG_LIST too_many;  // valid count n, n + 1 non-zero slots
    build(too_many, {run_of(5, n + 1), {6}});
    slot(too_many, 1) = 6;
    expect_comparison(too_many, clean, false);
  }
}

TEST_F(CompareTest, AGrownIndexedListEqualsASmallOneWithTheSameTags) {
  TAG_LIST grown;
  for (int tag = 1; tag <= 40; ++tag) grown.add(tag);  // past 32 slots: indexed
  for (int tag = 3; tag <= 40; ++tag) grown.remove(tag);
  TAG_LIST small;
  build(small, {{2, 1}});
  expect_comparison(grown, small, true);
  small.add(3);
  expect_comparison(grown, small, false);
}

// Lists this large compare in buffers from the heap.
TEST_F(CompareTest, LargeListsCompareAsMultisets) {
  constexpr int kTags = 300000;
  std::vector<int> ascending(kTags);
  for (int i = 0; i < kTags; ++i) ascending[static_cast<std::size_t>(i)] = i - kTags / 2;
  ascending[0] = 12345;  // one tag twice, replacing the most negative one
  std::vector<int> descending(ascending.rbegin(), ascending.rend());
  TAG_LIST a;
  TAG_LIST b;
  ASSERT_EQ(a.add_no_check(ascending.data(), kTags), 1);
  ASSERT_EQ(b.add_no_check(descending.data(), kTags), 1);
  a.reset();
  a.next();
  expect_comparison(a, b, true);
  EXPECT_EQ(a.next(), ascending[1]) << "the cursor is put back";

  b.remove(12345);
  b.add_no_check(7);
  expect_comparison(a, b, false);
}

// Lists of 1,024 valid tags or more are sorted digit by digit, shorter ones
// by the comparison sort: one below, at and one above that length, equal
// lists (negative and positive tags, some twice) compare equal and a single
// changed tag is seen, whichever sort ran.
TEST_F(CompareTest, AroundTheLengthWhereTheDigitSortStarts) {
  for (int n : {1023, 1024, 1025}) {
    SCOPED_TRACE(n);
    std::vector<int> tags;
    for (int i = 0; i < n; ++i) tags.push_back((i % 2 == 0 ? 1 : -1) * (1 + (i * 7919) % 1500));
    std::vector<int> reversed(tags.rbegin(), tags.rend());
    TAG_LIST a;
    TAG_LIST b;
    ASSERT_EQ(a.add_no_check(tags.data(), n), 1);
    ASSERT_EQ(b.add_no_check(reversed.data(), n), 1);
    ASSERT_EQ(a.valid_count(), n);
    expect_comparison(a, b, true);

    reversed[static_cast<std::size_t>(n / 2)] = 1501;  // held by neither list
    TAG_LIST c;
    ASSERT_EQ(c.add_no_check(reversed.data(), n), 1);
    expect_comparison(a, c, false);
  }
}

// Long lists are sorted digit by digit, and a digit that is the same in
// every tag is skipped: lists whose tags differ in one bit only, at both ends
// of each 11-bit digit and at the sign, compare by that bit alone.
TEST_F(CompareTest, LongListsDifferingInOneBit) {
  constexpr unsigned int kTags = 2000;  // past the length where the digit sort starts
  for (unsigned int bit : {0u, 10u, 11u, 21u, 22u, 31u}) {
    SCOPED_TRACE("bit " + std::to_string(bit));
    std::vector<int> tags;
    for (unsigned int i = 0; i < kTags; ++i) {
      tags.push_back(static_cast<int>(0x5a5a5a5au ^ ((i % 2u) << bit)));
    }
    std::vector<int> reversed(tags.rbegin(), tags.rend());
    TAG_LIST a;
    TAG_LIST b;
    ASSERT_EQ(a.add_no_check(tags.data(), static_cast<int>(tags.size())), 1);
    ASSERT_EQ(b.add_no_check(reversed.data(), static_cast<int>(reversed.size())), 1);
    expect_comparison(a, b, true);

    reversed[0] = static_cast<int>(static_cast<unsigned int>(reversed[0]) ^ (1u << bit));
    TAG_LIST c;
    ASSERT_EQ(c.add_no_check(reversed.data(), static_cast<int>(reversed.size())), 1);
    expect_comparison(a, c, false);
  }
}

// Past 1,024 tags the lists are sorted by 11-bit digits. {1:1, 2:2} and
// {1:2, 2:1} (high digit : low digit) have the same counts of each digit,
// so only the sort itself tells them apart. A list of one tag many times
// leaves no digit to sort on.
TEST_F(CompareTest, LongListsWithTheSameDigitCounts) {
  const std::vector<int> common = run_of(100000, 2000);
  const int one_one = (1 << 11) | 1;
  const int two_two = (2 << 11) | 2;
  TAG_LIST a;
  build(a, {common});
  a.add_no_check(one_one);
  a.add_no_check(two_two);
  TAG_LIST b;
  build(b, {common});
  b.add_no_check((1 << 11) | 2);
  b.add_no_check((2 << 11) | 1);
  std::vector<int> reordered(common.rbegin(), common.rend());
  reordered.insert(reordered.begin() + 1000, {two_two, one_one});
  TAG_LIST a_reordered;
  build(a_reordered, {reordered});
  expect_comparison(a, b, false);
  expect_comparison(a, a_reordered, true);

  TAG_LIST same_tag;
  build(same_tag, {std::vector<int>(2000, 7)});
  TAG_LIST same_tag_twin;
  build(same_tag_twin, {std::vector<int>(2000, 7)});
  expect_comparison(same_tag, same_tag_twin, true);
  same_tag_twin.remove(7);
  same_tag_twin.add_no_check(-7);
  expect_comparison(same_tag, same_tag_twin, false);
}

}  // namespace
