// tests/tag_list_test.cpp - TAG_LIST as a client sees it: lists over pooled
// storage, and membership and the cursor of lists grown past it as well.
//
// The program links the shared library like any client. It watches the
// library through the storage manager's test control: the call log shows
// when a pool had to ask its area for a block, and planned allocation
// failures reach the failure paths. Pools reuse released blocks, so a test that must see
// every header allocation (or make one fail) first drains the pools' free
// lists (POOLS_HELD_EMPTY).

#include "tag_list/tag_list.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/storage_manager/sm_control.h"
#include "tests/support/debug_output.h"
#include "tests/support/library_pools.h"
#include "tests/support/storage_checks.h"

namespace {

using sm_control::Call;
using sm_control::Failure;

class TagListTest : public StorageCheckedTest {
 protected:
  void SetUp() override {
    StorageCheckedTest::SetUp();
    ASSERT_NE(library_areas().header, 0) << "expected the library's four pool areas";
  }
};

// Stores 11, a hole, 33 and 44 at positions first to first + 3 of a list
// that has `first` slots.
void fill_with_hole(TAG_LIST& list, int first = 0) {
  ASSERT_EQ(list.add(11), first);
  ASSERT_EQ(list.add(22), first + 1);
  ASSERT_EQ(list.add(33), first + 2);
  ASSERT_EQ(list.add(44), first + 3);
  ASSERT_EQ(list.remove(22), first + 1);
}

// --- Result codes ------------------------------------------------------------

static_assert(tag_list::result_text(tag_list::no_room)[0] != '\0',
              "result_text serves constant expressions");

// The numbers are the interface; the names only spell them.
TEST(ResultCodes, NamesKeepTheirNumbersAndEachHasItsOwnText) {
  const struct {
    tag_list::result_code code;
    int number;
  } named[] = {
      {tag_list::done, 1},           {tag_list::not_found, -1},     {tag_list::no_header, -2},
      {tag_list::no_slot_array, -3}, {tag_list::no_index, -4},      {tag_list::out_of_range, -5},
      {tag_list::no_room, -6},       {tag_list::no_index_node, -7},
  };
  std::vector<std::string> texts;
  for (const auto& n : named) {
    EXPECT_EQ(n.code, n.number);
    texts.emplace_back(tag_list::result_text(n.code));
  }
  for (int other : {0, 2, 65536}) texts.emplace_back(tag_list::result_text(other));
  texts.emplace_back(tag_list::result_text(-8));
  std::sort(texts.begin(), texts.end());
  // Each name its own text; every other position shares one, as do the
  // numbers no member returns.
  EXPECT_EQ(std::unique(texts.begin(), texts.end()) - texts.begin(), 10);
  EXPECT_STREQ(tag_list::result_text(0), tag_list::result_text(65536));
  EXPECT_STRNE(tag_list::result_text(-8), tag_list::result_text(tag_list::no_room));
  EXPECT_STREQ(tag_list::result_text(-8), tag_list::result_text(INT_MIN));
}

// --- An empty handle -------------------------------------------------------

using EmptyHandle = TagListTest;

TEST_F(EmptyHandle, ReadsAnswerAsAnEmptyListAndTakeNoHeader) {
  POOLS_HELD_EMPTY drained;
  ASSERT_TRUE(drained.drained());
  TAG_LIST list;
  EXPECT_EQ(list.count(), 0);
  EXPECT_EQ(list.valid_count(), 0);
  EXPECT_EQ(list.next(), 0);
  EXPECT_EQ(list.find(5), -1);
  EXPECT_EQ(list.remove(5), -1);
  EXPECT_EQ(list[0], 0);
  EXPECT_EQ(static_cast<const int*>(list), nullptr);
  list.reset();
  list.purge();
  // With the free list empty, taking a header would have asked the area.
  EXPECT_TRUE(sm_control::calls().empty());

  // The same watch does see the first store take one.
  EXPECT_EQ(list.add(5), 0);
  EXPECT_EQ(area_allocations(library_areas().header), 1);
}

TEST_F(EmptyHandle, EveryIndexOverloadReturnsZero) {
  const TAG_LIST list;
  EXPECT_EQ(list[static_cast<short>(0)], 0);
  EXPECT_EQ(list[static_cast<unsigned short>(0)], 0);
  EXPECT_EQ(list[0], 0);
  EXPECT_EQ(list[0u], 0);
  EXPECT_EQ(list[0L], 0);
  EXPECT_EQ(list[0UL], 0);
  EXPECT_EQ(list[0LL], 0);
  EXPECT_EQ(list[0ULL], 0);
  EXPECT_EQ(static_cast<const int*>(list), nullptr);
}

// --- Both list modes -----------------------------------------------------------

// Membership and the cursor answer the same whether a list searches its
// pooled slots or, once grown, its index. An indexed list is grown past 32
// slots and emptied: it then holds 33 holes, and a list of more than 32
// slots searches through nothing but its index.
enum class LIST_MODE { linear, indexed };

class BothModes : public TagListTest, public ::testing::WithParamInterface<LIST_MODE> {
 protected:
  void SetUp() override {
    TagListTest::SetUp();
    if (GetParam() == LIST_MODE::linear) return;
    for (int tag = 1; tag <= 33; ++tag) ASSERT_EQ(list.add(-tag), tag - 1);
    for (int tag = 1; tag <= 33; ++tag) ASSERT_EQ(list.remove(-tag), tag - 1);
    ASSERT_EQ(list.count(), 33);
    ASSERT_EQ(list.valid_count(), 0);
    first_ = 33;
  }
  void TearDown() override {
    list.purge();
    TagListTest::TearDown();
  }

  // The position of the p-th slot a test fills, counted from 0.
  int at(int p) const { return first_ + p; }

  TAG_LIST list;

 private:
  int first_ = 0;
};

std::string mode_name(const ::testing::TestParamInfo<LIST_MODE>& info) {
  return info.param == LIST_MODE::linear ? "Linear" : "Indexed";
}

// --- add, add_no_check, find, remove ---------------------------------------

using Membership = BothModes;

TEST_P(Membership, AddStoresOnceAndAddNoCheckStoresAgain) {
  EXPECT_EQ(list.add(7), at(0));
  EXPECT_EQ(list.add(7), at(0));
  EXPECT_EQ(list.count(), at(1));
  EXPECT_EQ(list.add_no_check(7), at(1));
  EXPECT_EQ(list.count(), at(2));
  EXPECT_EQ(list.valid_count(), 2);
  EXPECT_EQ(list.find(7), at(0));
}

TEST_P(Membership, TagsTakeConsecutivePositions) {
  EXPECT_EQ(list.add(10), at(0));
  EXPECT_EQ(list.add_no_check(20), at(1));
  EXPECT_EQ(list.add(30), at(2));
  EXPECT_EQ(list.find(10), at(0));
  EXPECT_EQ(list.find(20), at(1));
  EXPECT_EQ(list.find(30), at(2));
  EXPECT_EQ(list.find(40), -1);
  EXPECT_EQ(list.count(), at(3));
  EXPECT_EQ(list.valid_count(), 3);
}

TEST_P(Membership, ZeroTagIsRefusedWithoutTakingAHeader) {
  TAG_LIST empty;
  EXPECT_EQ(empty.add(0), -1);
  EXPECT_EQ(empty.add_no_check(0), -1);
  EXPECT_EQ(empty.find(0), -1);
  EXPECT_EQ(empty.remove(0), -1);
  EXPECT_EQ(static_cast<const int*>(empty), nullptr);

  ASSERT_EQ(list.add(3), at(0));
  EXPECT_EQ(list.add(0), -1);
  EXPECT_EQ(list.add_no_check(0), -1);
  EXPECT_EQ(list.find(0), -1);
  EXPECT_EQ(list.remove(0), -1);
  EXPECT_EQ(list.count(), at(1));
  EXPECT_EQ(list.valid_count(), 1);
}

TEST_P(Membership, ExtremeTagsAreOrdinaryTags) {
  // The ends of the int range, and -1, which is also the "none" position.
  const int tags[] = {INT_MIN, INT_MAX, -1, 1};
  for (int p = 0; p < 4; ++p) EXPECT_EQ(list.add(tags[p]), at(p));
  for (int p = 0; p < 4; ++p) {
    EXPECT_EQ(list.find(tags[p]), at(p));
    EXPECT_EQ(list[at(p)], tags[p]);
  }
  list.reset();
  for (int p = 0; p < 4; ++p) EXPECT_EQ(list.next(), tags[p]);
  EXPECT_EQ(list.remove(INT_MIN), at(0));
  EXPECT_EQ(list.remove(INT_MAX), at(1));
  EXPECT_EQ(list.find(INT_MIN), -1);
  EXPECT_EQ(list.find(-1), at(2));
  EXPECT_EQ(list.valid_count(), 2);
}

TEST_P(Membership, RemoveLeavesAHole) {
  list.add(1);
  list.add(2);
  list.add(3);
  EXPECT_EQ(list.remove(2), at(1));
  EXPECT_EQ(list.count(), at(3));
  EXPECT_EQ(list.valid_count(), 2);
  EXPECT_EQ(list[at(1)], 0);
  list.reset();
  EXPECT_EQ(list.next(), 1);
  EXPECT_EQ(list.next(), 3);
  EXPECT_EQ(list.next(), 0);
  EXPECT_EQ(list.remove(2), -1);
  EXPECT_EQ(list.find(2), -1);
  EXPECT_EQ(list.valid_count(), 2);
}

TEST_P(Membership, PositionsStayAndHolesAreNotReused) {
  list.add(1);
  list.add(2);
  list.add(3);
  list.remove(2);
  EXPECT_EQ(list.add(4), at(3));
  EXPECT_EQ(list.find(3), at(2));
  EXPECT_EQ(list.add(2), at(4));
  EXPECT_EQ(list[at(1)], 0);
  EXPECT_EQ(list.count(), at(5));
  EXPECT_EQ(list.valid_count(), 4);
}

TEST_P(Membership, RemoveTakesTheLowestOccurrenceFirst) {
  EXPECT_EQ(list.add_no_check(5), at(0));
  EXPECT_EQ(list.add_no_check(5), at(1));
  EXPECT_EQ(list.add_no_check(5), at(2));
  EXPECT_EQ(list.remove(5), at(0));
  EXPECT_EQ(list.find(5), at(1));
  EXPECT_EQ(list.remove(5), at(1));
  EXPECT_EQ(list.remove(5), at(2));
  EXPECT_EQ(list.remove(5), -1);
  EXPECT_EQ(list.find(5), -1);
  EXPECT_EQ(list.count(), at(3));
  EXPECT_EQ(list.valid_count(), 0);
}

TEST_P(Membership, RemoveOfAnAbsentTagChangesNothing) {
  list.add(1);
  EXPECT_EQ(list.remove(2), -1);
  EXPECT_EQ(list.count(), at(1));
  EXPECT_EQ(list.valid_count(), 1);
}

TEST_P(Membership, BulkAddSearchesTheListButNotItsInput) {
  const int first[] = {5, 6, 5};
  const int second[] = {6, 9, 0, 5};
  EXPECT_EQ(list.add(first, 3), 1);
  EXPECT_EQ(list.add(second, 4), 1);
  EXPECT_EQ(list.count(), at(4));
  EXPECT_EQ(list.find(9), at(3));
  EXPECT_EQ(list.remove(5), at(0));
  EXPECT_EQ(list.find(5), at(2));
}

INSTANTIATE_TEST_SUITE_P(BothModes, Membership,
                         ::testing::Values(LIST_MODE::linear, LIST_MODE::indexed), mode_name);

using PooledArray = TagListTest;

// 32 is the pooled array's size: the largest list that needs no growth.
TEST_F(PooledArray, ExactlyThirtyTwoTagsFitThePooledArray) {
  TAG_LIST list;
  for (int p = 0; p < 32; ++p) ASSERT_EQ(list.add(100 + p), p);
  const int* const slots = list;
  EXPECT_EQ(list.count(), 32);
  EXPECT_EQ(list.valid_count(), 32);
  for (int p = 0; p < 32; ++p) EXPECT_EQ(list.find(100 + p), p);
  EXPECT_EQ(list.find(132), -1);
  EXPECT_EQ(list[31], 131);
  EXPECT_EQ(list[32], 0);
  list.reset();
  for (int p = 0; p < 32; ++p) EXPECT_EQ(list.next(), 100 + p);
  EXPECT_EQ(list.next(), 0);
  EXPECT_EQ(list.remove(131), 31);
  EXPECT_EQ(list.remove(100), 0);
  EXPECT_EQ(list.valid_count(), 30);
  EXPECT_EQ(static_cast<const int*>(list), slots);
}

// --- The cursor: reset, next, operator[] ------------------------------------

using Cursor = BothModes;

TEST_P(Cursor, NextStartsBeforeTheFirstSlot) {
  list.add(8);
  list.add(9);
  EXPECT_EQ(list.next(), 8);
  EXPECT_EQ(list.next(), 9);
}

TEST_P(Cursor, NextStaysAtTheEndUntilResetOrNewTags) {
  list.add(1);
  list.add(2);
  list.reset();
  EXPECT_EQ(list.next(), 1);
  EXPECT_EQ(list.next(), 2);
  EXPECT_EQ(list.next(), 0);
  EXPECT_EQ(list.next(), 0);
  list.add(3);  // beyond the old high index: next goes on to it
  EXPECT_EQ(list.next(), 3);
  EXPECT_EQ(list.next(), 0);
  list.reset();
  EXPECT_EQ(list.next(), 1);
}

TEST_P(Cursor, NextSkipsHolesAndAListOfHolesGivesZero) {
  list.add(1);
  list.add(2);
  list.remove(1);
  list.remove(2);
  list.reset();
  EXPECT_EQ(list.next(), 0);
  EXPECT_EQ(list.count(), at(2));
  EXPECT_EQ(list.valid_count(), 0);
}

TEST_P(Cursor, NextContinuesAfterTheIndexedPosition) {
  for (int tag = 1; tag <= 5; ++tag) list.add(tag);
  list.remove(4);
  EXPECT_EQ(list[at(2)], 3);
  EXPECT_EQ(list.next(), 5);
  EXPECT_EQ(list[at(0)], 1);
  EXPECT_EQ(list.next(), 2);
}

TEST_P(Cursor, IndexOnAHoleMovesTheCursor) {
  fill_with_hole(list, at(0));
  EXPECT_EQ(list[at(1)], 0);
  EXPECT_EQ(list.next(), 33);
}

TEST_P(Cursor, FindAndRemoveLeaveTheCursor) {
  list.add(1);
  list.add(2);
  list.add(3);
  EXPECT_EQ(list.next(), 1);
  EXPECT_EQ(list.find(3), at(2));
  EXPECT_EQ(list.next(), 2);
  EXPECT_EQ(list.remove(2), at(1));  // the slot under the cursor
  EXPECT_EQ(list.next(), 3);
}

// Every overload of operator[] on [11, hole, 33, 44] stored from position
// `first` on, each read made with the cursor reset. `next_after` is what
// next() returns afterwards: 11 means the read left the cursor alone,
// anything else says where it put it.
struct INDEX_CASE {
  std::string what;
  std::function<int(const TAG_LIST&)> read;
  int expected;
  int next_after;
};

constexpr int kCursorUntouched = 11;

template <typename INDEX>
INDEX_CASE read_at(const char* type, INDEX i, int expected, int next_after) {
  return {std::string(type) + "(" + std::to_string(i) + ")",
          [i](const TAG_LIST& list) { return list[i]; }, expected, next_after};
}

// The 64-bit types, whichever of long and long long each is on the platform
// (size_t is unsigned long long on 64-bit Windows): in range, the last slot,
// one past it, 2^32 and 2^32 + 1 (slots 0 and 1, were they cut to 32 bits),
// 2^32 past the first tag, and -1 (the largest value for the unsigned ones).
template <typename INDEX>
void add_64_bit_cases(std::vector<INDEX_CASE>& cases, const char* type, int first) {
  const auto at = [first](unsigned long long p) {
    return static_cast<INDEX>(static_cast<unsigned long long>(first) + p);
  };
  const unsigned long long k2To32 = 1ULL << 32;
  cases.push_back(read_at<INDEX>(type, at(2), 33, 44));
  cases.push_back(read_at<INDEX>(type, at(3), 44, 0));
  cases.push_back(read_at<INDEX>(type, at(4), 0, kCursorUntouched));
  cases.push_back(read_at<INDEX>(type, static_cast<INDEX>(k2To32), 0, kCursorUntouched));
  cases.push_back(read_at<INDEX>(type, static_cast<INDEX>(k2To32 + 1), 0, kCursorUntouched));
  cases.push_back(read_at<INDEX>(type, at(k2To32), 0, kCursorUntouched));
  cases.push_back(read_at<INDEX>(type, static_cast<INDEX>(-1), 0, kCursorUntouched));
}

std::vector<INDEX_CASE> index_cases(int first) {
  const int kOut = kCursorUntouched;
  const auto s = [first](int p) { return static_cast<short>(first + p); };
  const auto us = [first](int p) { return static_cast<unsigned short>(first + p); };
  const auto u = [first](int p) { return static_cast<unsigned int>(first + p); };
  const auto l = [first](int p) { return static_cast<long>(first + p); };
  const auto ul = [first](int p) { return static_cast<unsigned long>(first + p); };
  std::vector<INDEX_CASE> cases = {
      // In range, a hole included; the cursor moves to the slot.
      read_at<short>("short", s(0), 11, 33),
      read_at<short>("short", s(1), 0, 33),
      read_at<short>("short", s(3), 44, 0),
      read_at<unsigned short>("unsigned short", us(0), 11, 33),
      read_at<unsigned short>("unsigned short", us(3), 44, 0),
      read_at<int>("int", first + 2, 33, 44),
      read_at<unsigned int>("unsigned int", u(2), 33, 44),
      read_at<long>("long", l(3), 44, 0),
      read_at<unsigned long>("unsigned long", ul(1), 0, 33),
      // count() itself, one past the last slot.
      read_at<short>("short", s(4), 0, kOut),
      read_at<unsigned short>("unsigned short", us(4), 0, kOut),
      read_at<int>("int", first + 4, 0, kOut),
      read_at<unsigned int>("unsigned int", u(4), 0, kOut),
      read_at<long>("long", l(4), 0, kOut),
      read_at<unsigned long>("unsigned long", ul(4), 0, kOut),
      // Negative, and the most negative value of each signed type.
      read_at<short>("short", -1, 0, kOut),
      read_at<short>("short", SHRT_MIN, 0, kOut),
      read_at<int>("int", -1, 0, kOut),
      read_at<int>("int", INT_MIN, 0, kOut),
      read_at<long>("long", -1, 0, kOut),
      read_at<long>("long", LONG_MIN, 0, kOut),
      // The largest values: the unsigned ones are -1 if taken as signed.
      read_at<short>("short", SHRT_MAX, 0, kOut),
      read_at<unsigned short>("unsigned short", 65535, 0, kOut),
      read_at<int>("int", INT_MAX, 0, kOut),
      read_at<unsigned int>("unsigned int", 4294967295u, 0, kOut),
      read_at<unsigned int>("unsigned int", 2147483648u, 0, kOut),  // INT_MIN as int
      read_at<long>("long", LONG_MAX, 0, kOut),
      read_at<unsigned long>("unsigned long", ULONG_MAX, 0, kOut),
  };
#if LONG_MAX > INT_MAX
  // Where long is 64 bits: values whose low 32 bits are a valid position
  // (the first and the fourth tag's) catch an index cut down to int.
  cases.push_back(read_at<long>("long", 4294967296L + first, 0, kOut));
  cases.push_back(read_at<long>("long", 4294967299L + first, 0, kOut));
  cases.push_back(read_at<unsigned long>("unsigned long", 4294967295UL, 0, kOut));
  cases.push_back(read_at<unsigned long>("unsigned long", 4294967296UL + ul(0), 0, kOut));
  cases.push_back(read_at<unsigned long>("unsigned long", 4294967299UL + ul(0), 0, kOut));
#endif
  add_64_bit_cases<long long>(cases, "long long", first);
  add_64_bit_cases<unsigned long long>(cases, "unsigned long long", first);
  add_64_bit_cases<std::size_t>(cases, "size_t", first);
  add_64_bit_cases<std::ptrdiff_t>(cases, "ptrdiff_t", first);
  add_64_bit_cases<std::int64_t>(cases, "int64_t", first);
  add_64_bit_cases<std::uint64_t>(cases, "uint64_t", first);
  return cases;
}

TEST_P(Cursor, EveryIndexOverloadReadsInRangeAndRefusesTheRest) {
  fill_with_hole(list, at(0));
  for (const INDEX_CASE& c : index_cases(at(0))) {
    SCOPED_TRACE(c.what);
    list.reset();
    EXPECT_EQ(c.read(list), c.expected);
    EXPECT_EQ(list.next(), c.next_after);
  }
}

INSTANTIATE_TEST_SUITE_P(BothModes, Cursor,
                         ::testing::Values(LIST_MODE::linear, LIST_MODE::indexed), mode_name);

TEST_F(EmptyHandle, ResetOnAnEmptyHandleTakesNoHeader) {
  const TAG_LIST list;
  list.reset();
  EXPECT_EQ(list.next(), 0);
  EXPECT_EQ(static_cast<const int*>(list), nullptr);
}

// --- purge and reuse ----------------------------------------------------------

using Purge = TagListTest;

TEST_F(Purge, EmptiesTheHandleWhichStaysUsable) {
  TAG_LIST list;
  list.add(5);
  list.add(6);
  list.purge();
  EXPECT_EQ(list.count(), 0);
  EXPECT_EQ(list.valid_count(), 0);
  EXPECT_EQ(list.find(5), -1);
  EXPECT_EQ(list.next(), 0);
  EXPECT_EQ(static_cast<const int*>(list), nullptr);
  EXPECT_EQ(list.add(9), 0);
  EXPECT_EQ(list.count(), 1);
  EXPECT_EQ(list.find(5), -1);
}

TEST_F(Purge, OfAnEmptyHandleOrTwiceDoesNothing) {
  TAG_LIST list;
  list.purge();
  EXPECT_TRUE(sm_control::calls().empty());
  list.add(1);
  list.purge();
  list.purge();
  EXPECT_EQ(list.count(), 0);
  // A second release of the same blocks would hand them to two lists.
  TAG_LIST a;
  TAG_LIST b;
  a.add(1);
  b.add(2);
  EXPECT_NE(static_cast<const int*>(a), static_cast<const int*>(b));
  EXPECT_EQ(a.find(1), 0);
  EXPECT_EQ(b.find(2), 0);
}

TEST_F(Purge, TheNextListTakesTheReleasedSlotArray) {
  const int* released = nullptr;
  {
    TAG_LIST list;
    list.add(1);
    released = list;
    list.purge();
    TAG_LIST next;
    next.add(2);
    EXPECT_EQ(static_cast<const int*>(next), released);
    next.purge();
  }
  {
    TAG_LIST destroyed;  // the destructor releases the same way
    destroyed.add(3);
    released = destroyed;
  }
  TAG_LIST next;
  sm_control::clear_calls();
  next.add(4);
  EXPECT_EQ(static_cast<const int*>(next), released);
  EXPECT_TRUE(sm_control::calls().empty()) << "reuse needs no storage-manager call";
}

// --- Copy and move ------------------------------------------------------------

using CopyAndMove = TagListTest;

TEST_F(CopyAndMove, CopyOfAnEmptyHandleIsEmpty) {
  const TAG_LIST empty;
  TAG_LIST copy(empty);
  EXPECT_EQ(static_cast<const int*>(copy), nullptr);
  TAG_LIST assigned;
  assigned.add(1);
  assigned = empty;
  EXPECT_EQ(static_cast<const int*>(assigned), nullptr);
}

TEST_F(CopyAndMove, CopyHasTheSameSlotsHolesPositionsAndCursor) {
  TAG_LIST source;
  fill_with_hole(source);
  source.reset();
  ASSERT_EQ(source.next(), 11);  // cursor at 0

  const TAG_LIST copy(source);
  EXPECT_NE(static_cast<const int*>(copy), static_cast<const int*>(source));
  EXPECT_EQ(copy.next(), 33);  // the cursor came along
  EXPECT_EQ(copy.count(), 4);
  EXPECT_EQ(copy.valid_count(), 3);
  EXPECT_EQ(copy.find(11), 0);
  EXPECT_EQ(copy.find(33), 2);
  EXPECT_EQ(copy.find(44), 3);
  EXPECT_EQ(copy[1], 0);
  EXPECT_EQ(source.next(), 33);  // and the source's did not move
}

TEST_F(CopyAndMove, CopyIsIndependentOfItsSource) {
  auto source = std::make_unique<TAG_LIST>();
  source->add(1);
  source->add(2);
  TAG_LIST copy(*source);
  source->add(3);
  EXPECT_EQ(copy.remove(1), 0);
  EXPECT_EQ(copy.find(3), -1);
  EXPECT_EQ(source->find(1), 0);
  source.reset();  // the copy owns its own storage
  EXPECT_EQ(copy.find(2), 1);
  EXPECT_EQ(copy.add(4), 2);
  EXPECT_EQ(copy.valid_count(), 2);
}

TEST_F(CopyAndMove, CopyAssignmentReplacesTheTargetsTags) {
  TAG_LIST source;
  source.add(1);
  source.add(2);
  TAG_LIST target;
  target.add(7);
  target.add(8);
  target.add(9);
  target = source;
  EXPECT_EQ(target.count(), 2);
  EXPECT_EQ(target.find(7), -1);
  EXPECT_EQ(target.find(2), 1);
  EXPECT_NE(static_cast<const int*>(target), static_cast<const int*>(source));

  const TAG_LIST& alias = target;
  target = alias;
  EXPECT_EQ(target.count(), 2);
  EXPECT_EQ(target.find(2), 1);
}

// A copy without storage is left empty; an assignment without storage for
// the copy leaves its target as it was, rather than losing what it held.
TEST_F(CopyAndMove, CopyThatGetsNoStorageIsEmptyAndItsAssignmentChangesNothing) {
  TAG_LIST source;
  source.add(1);
  TAG_LIST target;
  target.add(5);
  target.add(6);
  const int* const target_slots = target;
  POOLS_HELD_EMPTY drained;
  ASSERT_TRUE(drained.drained());

  sm_control::fail_area_alloc(1, Failure::from_then_on);
  const TAG_LIST copy(source);
  EXPECT_EQ(static_cast<const int*>(copy), nullptr);
  target = source;
  EXPECT_EQ(static_cast<const int*>(target), target_slots);
  EXPECT_EQ(target.count(), 2);
  EXPECT_EQ(target.find(6), 1);
  EXPECT_EQ(target.find(1), -1);
  EXPECT_EQ(source.find(1), 0);
  EXPECT_EQ(source.count(), 1);
}

TEST_F(CopyAndMove, CopyThatGetsNoSlotArrayGivesItsHeaderBack) {
  TAG_LIST source;
  source.add(1);
  POOLS_HELD_EMPTY drained;
  ASSERT_TRUE(drained.drained());

  sm_control::fail_area_alloc(2);  // the header comes, its slot array does not
  {
    const TAG_LIST copy(source);
    EXPECT_EQ(static_cast<const int*>(copy), nullptr);
  }
  sm_control::reset();
  TAG_LIST next;
  next.add(2);
  EXPECT_EQ(area_allocations(library_areas().header), 0) << "the copy's header was not returned";
  EXPECT_EQ(area_allocations(library_areas().slot), 1);
}

TEST_F(CopyAndMove, MoveTransfersTheList) {
  TAG_LIST source;
  source.add(1);
  source.add(2);
  const int* const slots = source;
  sm_control::clear_calls();
  TAG_LIST moved(std::move(source));
  EXPECT_EQ(static_cast<const int*>(moved), slots);
  EXPECT_EQ(moved.count(), 2);
  EXPECT_EQ(moved.find(2), 1);
  EXPECT_EQ(static_cast<const int*>(source), nullptr);  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(source.count(), 0);                         // NOLINT(bugprone-use-after-move)
  EXPECT_TRUE(sm_control::calls().empty());
  EXPECT_EQ(source.add(3), 0);  // a moved-from handle is an empty handle
}

TEST_F(CopyAndMove, MoveAssignmentReleasesTheTargetsList) {
  TAG_LIST source;
  source.add(1);
  const int* const source_slots = source;
  TAG_LIST target;
  target.add(9);
  const int* const target_slots = target;
  target = std::move(source);
  EXPECT_EQ(static_cast<const int*>(target), source_slots);
  EXPECT_EQ(target.find(9), -1);
  EXPECT_EQ(target.find(1), 0);
  EXPECT_EQ(static_cast<const int*>(source), nullptr);  // NOLINT(bugprone-use-after-move)

  TAG_LIST next;  // takes the target's old array, the last one released
  next.add(2);
  EXPECT_EQ(static_cast<const int*>(next), target_slots);

  TAG_LIST& alias = target;
  target = std::move(alias);
  EXPECT_EQ(static_cast<const int*>(target), source_slots);
  EXPECT_EQ(target.find(1), 0);
}

// --- Allocation failures --------------------------------------------------------

using AllocationFailure = TagListTest;

TEST_F(AllocationFailure, NoHeaderGivesMinusTwoAndOneDiagnosticPerCall) {
  POOLS_HELD_EMPTY drained;
  ASSERT_TRUE(drained.drained());
  sm_control::fail_area_alloc(1, Failure::from_then_on);
  TAG_LIST list;

  const std::function<int()> stores[] = {
      [&] { return list.add(4); },
      [&] { return list.add_no_check(4); },
      [&] { return list.add(5); },
  };
  for (const auto& store : stores) {
    sm_control::clear_calls();
    begin_debug_capture();
    const int result = store();
    const std::string written = end_debug_capture();
    EXPECT_EQ(result, -2);
    EXPECT_EQ(occurrences(written, kNoHeaderMessage), 1) << written;
    // One header request, and no slot array asked for.
    EXPECT_EQ(area_allocations(library_areas().header), 1);
    EXPECT_EQ(area_allocations(library_areas().slot), 0);
  }
  EXPECT_EQ(static_cast<const int*>(list), nullptr);
  EXPECT_EQ(list.count(), 0);

  // Reads and removal need no header and write nothing.
  begin_debug_capture();
  EXPECT_EQ(list.find(4), -1);
  EXPECT_EQ(list.remove(4), -1);
  EXPECT_EQ(list.add(0), -1);
  EXPECT_EQ(end_debug_capture(), "");

  sm_control::reset();
  EXPECT_EQ(list.add(4), 0);
  EXPECT_EQ(list.find(4), 0);
}

TEST_F(AllocationFailure, HeaderWithoutSlotArrayRefusesStores) {
  POOLS_HELD_EMPTY drained;
  ASSERT_TRUE(drained.drained());
  sm_control::fail_area_alloc(2);  // the header comes, its slot array does not
  TAG_LIST list;
  begin_debug_capture();
  EXPECT_EQ(list.add(4), -3);
  EXPECT_EQ(end_debug_capture(), "");
  EXPECT_EQ(area_allocations(library_areas().header), 1);
  EXPECT_EQ(area_allocations(library_areas().slot), 1);

  // The header stays, without slots, whatever the pools can give now.
  sm_control::reset();
  EXPECT_EQ(list.add(4), -3);
  EXPECT_EQ(list.add_no_check(4), -3);
  EXPECT_EQ(list.remove(4), -1);
  EXPECT_EQ(list.find(4), -1);
  EXPECT_EQ(list.count(), 0);
  EXPECT_EQ(list.valid_count(), 0);
  EXPECT_EQ(list.next(), 0);
  EXPECT_EQ(list[0], 0);
  EXPECT_EQ(static_cast<const int*>(list), nullptr);
  EXPECT_TRUE(sm_control::calls().empty());

  // purge gives the header back; the next store starts afresh.
  list.purge();
  EXPECT_EQ(list.add(4), 0);
  EXPECT_EQ(list.find(4), 0);
}

}  // namespace
