// tests/tag_list_test.cpp - TAG_LIST as a client sees it: lists of up to 32
// tags over pooled storage.
//
// The program links the shared library like any client. It watches the
// library through the stand-in storage manager: the call log shows when a
// pool had to ask its area for a block, and planned allocation failures reach
// the failure paths. Pools reuse released blocks, so a test that must see
// every header allocation (or make one fail) first drains the pools' free
// lists (POOLS_HELD_EMPTY).

#include "tag_list/tag_list.h"

#include <climits>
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

// A list holding 11, a hole, 33 and 44 at positions 0 to 3.
void fill_with_hole(TAG_LIST& list) {
  ASSERT_EQ(list.add(11), 0);
  ASSERT_EQ(list.add(22), 1);
  ASSERT_EQ(list.add(33), 2);
  ASSERT_EQ(list.add(44), 3);
  ASSERT_EQ(list.remove(22), 1);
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
  EXPECT_EQ(static_cast<const int*>(list), nullptr);
}

// --- add, add_no_check, find, remove ---------------------------------------

using Membership = TagListTest;

TEST_F(Membership, AddStoresOnceAndAddNoCheckStoresAgain) {
  TAG_LIST list;
  EXPECT_EQ(list.add(7), 0);
  EXPECT_EQ(list.add(7), 0);
  EXPECT_EQ(list.count(), 1);
  EXPECT_EQ(list.add_no_check(7), 1);
  EXPECT_EQ(list.count(), 2);
  EXPECT_EQ(list.valid_count(), 2);
  EXPECT_EQ(list.find(7), 0);
}

TEST_F(Membership, TagsTakeConsecutivePositions) {
  TAG_LIST list;
  EXPECT_EQ(list.add(10), 0);
  EXPECT_EQ(list.add_no_check(20), 1);
  EXPECT_EQ(list.add(30), 2);
  EXPECT_EQ(list.find(10), 0);
  EXPECT_EQ(list.find(20), 1);
  EXPECT_EQ(list.find(30), 2);
  EXPECT_EQ(list.find(40), -1);
  EXPECT_EQ(list.count(), 3);
  EXPECT_EQ(list.valid_count(), 3);
}

TEST_F(Membership, ZeroTagIsRefusedWithoutTakingAHeader) {
  TAG_LIST list;
  EXPECT_EQ(list.add(0), -1);
  EXPECT_EQ(list.add_no_check(0), -1);
  EXPECT_EQ(list.find(0), -1);
  EXPECT_EQ(list.remove(0), -1);
  EXPECT_EQ(static_cast<const int*>(list), nullptr);

  ASSERT_EQ(list.add(3), 0);
  EXPECT_EQ(list.add(0), -1);
  EXPECT_EQ(list.add_no_check(0), -1);
  EXPECT_EQ(list.find(0), -1);
  EXPECT_EQ(list.remove(0), -1);
  EXPECT_EQ(list.count(), 1);
  EXPECT_EQ(list.valid_count(), 1);
}

TEST_F(Membership, ExtremeTagsAreOrdinaryTags) {
  // The ends of the int range, and -1, which is also the "none" position.
  const int tags[] = {INT_MIN, INT_MAX, -1, 1};
  TAG_LIST list;
  for (int p = 0; p < 4; ++p) EXPECT_EQ(list.add(tags[p]), p);
  for (int p = 0; p < 4; ++p) {
    EXPECT_EQ(list.find(tags[p]), p);
    EXPECT_EQ(list[p], tags[p]);
  }
  list.reset();
  for (int p = 0; p < 4; ++p) EXPECT_EQ(list.next(), tags[p]);
  EXPECT_EQ(list.remove(INT_MIN), 0);
  EXPECT_EQ(list.remove(INT_MAX), 1);
  EXPECT_EQ(list.find(INT_MIN), -1);
  EXPECT_EQ(list.find(-1), 2);
  EXPECT_EQ(list.valid_count(), 2);
}

TEST_F(Membership, RemoveLeavesAHole) {
  TAG_LIST list;
  list.add(1);
  list.add(2);
  list.add(3);
  EXPECT_EQ(list.remove(2), 1);
  EXPECT_EQ(list.count(), 3);
  EXPECT_EQ(list.valid_count(), 2);
  EXPECT_EQ(list[1], 0);
  list.reset();
  EXPECT_EQ(list.next(), 1);
  EXPECT_EQ(list.next(), 3);
  EXPECT_EQ(list.next(), 0);
  EXPECT_EQ(list.remove(2), -1);
  EXPECT_EQ(list.find(2), -1);
  EXPECT_EQ(list.valid_count(), 2);
}

TEST_F(Membership, PositionsStayAndHolesAreNotReused) {
  TAG_LIST list;
  list.add(1);
  list.add(2);
  list.add(3);
  list.remove(2);
  EXPECT_EQ(list.add(4), 3);
  EXPECT_EQ(list.find(3), 2);
  EXPECT_EQ(list.add(2), 4);
  EXPECT_EQ(list[1], 0);
  EXPECT_EQ(list.count(), 5);
  EXPECT_EQ(list.valid_count(), 4);
}

TEST_F(Membership, RemoveTakesTheLowestOccurrenceFirst) {
  TAG_LIST list;
  EXPECT_EQ(list.add_no_check(5), 0);
  EXPECT_EQ(list.add_no_check(5), 1);
  EXPECT_EQ(list.add_no_check(5), 2);
  EXPECT_EQ(list.remove(5), 0);
  EXPECT_EQ(list.find(5), 1);
  EXPECT_EQ(list.remove(5), 1);
  EXPECT_EQ(list.remove(5), 2);
  EXPECT_EQ(list.remove(5), -1);
  EXPECT_EQ(list.count(), 3);
  EXPECT_EQ(list.valid_count(), 0);
}

TEST_F(Membership, RemoveOfAnAbsentTagChangesNothing) {
  TAG_LIST list;
  list.add(1);
  EXPECT_EQ(list.remove(2), -1);
  EXPECT_EQ(list.count(), 1);
  EXPECT_EQ(list.valid_count(), 1);
}

// 32 is the pooled array's size: the largest list that needs no growth.
TEST_F(Membership, ExactlyThirtyTwoTagsFitThePooledArray) {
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

using Cursor = TagListTest;

TEST_F(Cursor, NextStartsBeforeTheFirstSlot) {
  TAG_LIST list;
  list.add(8);
  list.add(9);
  EXPECT_EQ(list.next(), 8);
  EXPECT_EQ(list.next(), 9);
}

TEST_F(Cursor, NextStaysAtTheEndUntilResetOrNewTags) {
  TAG_LIST list;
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

TEST_F(Cursor, NextSkipsHolesAndAListOfHolesGivesZero) {
  TAG_LIST list;
  list.add(1);
  list.add(2);
  list.remove(1);
  list.remove(2);
  list.reset();
  EXPECT_EQ(list.next(), 0);
  EXPECT_EQ(list.count(), 2);
  EXPECT_EQ(list.valid_count(), 0);
}

TEST_F(Cursor, NextContinuesAfterTheIndexedPosition) {
  TAG_LIST list;
  for (int tag = 1; tag <= 5; ++tag) list.add(tag);
  list.remove(4);
  EXPECT_EQ(list[2], 3);
  EXPECT_EQ(list.next(), 5);
  EXPECT_EQ(list[0], 1);
  EXPECT_EQ(list.next(), 2);
}

TEST_F(Cursor, IndexOnAHoleMovesTheCursor) {
  TAG_LIST list;
  fill_with_hole(list);
  EXPECT_EQ(list[1], 0);
  EXPECT_EQ(list.next(), 33);
}

TEST_F(Cursor, FindAndRemoveLeaveTheCursor) {
  TAG_LIST list;
  list.add(1);
  list.add(2);
  list.add(3);
  EXPECT_EQ(list.next(), 1);
  EXPECT_EQ(list.find(3), 2);
  EXPECT_EQ(list.next(), 2);
  EXPECT_EQ(list.remove(2), 1);  // the slot under the cursor
  EXPECT_EQ(list.next(), 3);
}

// Every overload of operator[] on [11, hole, 33, 44], each read made with the
// cursor reset. `next_after` is what next() returns afterwards: 11 means the
// read left the cursor alone, anything else says where it put it.
struct INDEX_CASE {
  std::string what;
  std::function<int(const TAG_LIST&)> read;
  int expected;
  int next_after;
};

constexpr int kCursorUntouched = 11;

template <typename INDEX>
INDEX_CASE at(const char* type, INDEX i, int expected, int next_after) {
  return {std::string(type) + "(" + std::to_string(i) + ")",
          [i](const TAG_LIST& list) { return list[i]; }, expected, next_after};
}

std::vector<INDEX_CASE> index_cases() {
  const int kOut = kCursorUntouched;
  std::vector<INDEX_CASE> cases = {
      // In range, a hole included; the cursor moves to the slot.
      at<short>("short", 0, 11, 33),
      at<short>("short", 1, 0, 33),
      at<short>("short", 3, 44, 0),
      at<unsigned short>("unsigned short", 0, 11, 33),
      at<unsigned short>("unsigned short", 3, 44, 0),
      at<int>("int", 2, 33, 44),
      at<unsigned int>("unsigned int", 2, 33, 44),
      at<long>("long", 3, 44, 0),
      at<unsigned long>("unsigned long", 1, 0, 33),
      // count() itself, one past the last slot.
      at<short>("short", 4, 0, kOut),
      at<unsigned short>("unsigned short", 4, 0, kOut),
      at<int>("int", 4, 0, kOut),
      at<unsigned int>("unsigned int", 4, 0, kOut),
      at<long>("long", 4, 0, kOut),
      at<unsigned long>("unsigned long", 4, 0, kOut),
      // Negative, and the most negative value of each signed type.
      at<short>("short", -1, 0, kOut),
      at<short>("short", SHRT_MIN, 0, kOut),
      at<int>("int", -1, 0, kOut),
      at<int>("int", INT_MIN, 0, kOut),
      at<long>("long", -1, 0, kOut),
      at<long>("long", LONG_MIN, 0, kOut),
      // The largest values: the unsigned ones are -1 if taken as signed.
      at<short>("short", SHRT_MAX, 0, kOut),
      at<unsigned short>("unsigned short", 65535, 0, kOut),
      at<int>("int", INT_MAX, 0, kOut),
      at<unsigned int>("unsigned int", 4294967295u, 0, kOut),
      at<unsigned int>("unsigned int", 2147483648u, 0, kOut),  // INT_MIN as int
      at<long>("long", LONG_MAX, 0, kOut),
      at<unsigned long>("unsigned long", ULONG_MAX, 0, kOut),
  };
#if LONG_MAX > INT_MAX
  // Where long is 64 bits: values whose low 32 bits are a valid position
  // (0 and 3) catch an index cut down to int.
  cases.push_back(at<long>("long", 4294967296L, 0, kOut));
  cases.push_back(at<long>("long", 4294967299L, 0, kOut));
  cases.push_back(at<unsigned long>("unsigned long", 4294967295UL, 0, kOut));
  cases.push_back(at<unsigned long>("unsigned long", 4294967296UL, 0, kOut));
  cases.push_back(at<unsigned long>("unsigned long", 4294967299UL, 0, kOut));
#endif
  return cases;
}

TEST_F(Cursor, EveryIndexOverloadReadsInRangeAndRefusesTheRest) {
  TAG_LIST list;
  fill_with_hole(list);
  for (const INDEX_CASE& c : index_cases()) {
    SCOPED_TRACE(c.what);
    list.reset();
    EXPECT_EQ(c.read(list), c.expected);
    EXPECT_EQ(list.next(), c.next_after);
  }
}

TEST_F(Cursor, ResetOnAnEmptyHandleTakesNoHeader) {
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
