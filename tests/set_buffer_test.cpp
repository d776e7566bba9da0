// Adopting a caller's array: validation, counting, the index, and the
// release of each array by its own rule, exactly once.

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <vector>

#include "hash_index/bucket_table.h"
#include "platform/kernel/zq_memory.h"
#include "platform/storage_manager/sm_control.h"
#include "platform/storage_manager/storage_manager.h"
#include "storage/pools.h"
#include "tests/support/list_access.h"
#include "tests/support/method_arrays.h"
#include "tests/support/pool_access.h"
#include "tests/support/release_recorder.h"
#include "tests/support/storage_checks.h"

namespace pools = tag_list::storage::pools;

namespace {

using SetBufferTest = StorageCheckedTest;

// Does nothing, so that the replacement array in the second-SetBuffer case below never adds a call
// to the recorder.
void release_nothing(void*, void*) {}

// Every case must return -5 and leave the caller's pointer, the list's array, its count and its
// one entry as they were; a capacity of 0 alone is no reason to refuse, since accepted calls below
// pass it.
TEST_F(SetBufferTest, RejectedArgumentsChangeNothing) {
  struct Case {
    const char* what;
    unsigned int method;
    int n;
    int capacity;
    bool null_array;
    RELEASE_FN release;
  };
  const Case cases[] = {
      {"n is 0", AM_CALLER, 0, 0, false, nullptr},
      {"n is negative", AM_MALLOC, -1, 0, false, nullptr},
      {"capacity below n", AM_CALLER, 5, 4, false, nullptr},
      {"negative capacity", AM_CALLER, 5, -1, false, nullptr},
      {"null array under AM_CALLER", AM_CALLER, 5, 0, true, nullptr},
      {"null array under AM_MALLOC", AM_MALLOC, 5, 0, true, nullptr},
      {"AM_POOL", AM_POOL, 5, 0, false, nullptr},
      {"AM_CALLBACK without a callback", AM_CALLBACK, 5, 0, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Eight fresh entries per case, enough for any n of 5.
    int storage[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    int* array = c.null_array ? nullptr : storage;
    TAG_LIST list;
    list.add(42);
    // The pooled array that already holds 42, kept to show the call did not swap it out.
    const int* slots = list;

    EXPECT_EQ(list.SetBuffer(static_cast<AllocationMethod>(c.method), array, c.n, c.capacity,
                             c.release, nullptr),
              -5);
    // An accepted call may clear the caller's pointer, so a refused one must leave it exactly as
    // given.
    EXPECT_EQ(array, c.null_array ? nullptr : storage);
    EXPECT_EQ(static_cast<const int*>(list), slots);
    EXPECT_EQ(list.count(), 1);
    EXPECT_EQ(list.find(42), 0);
  }
}

// Each accepted call returns 1 and adopts the array in place; only AM_CALLER leaves the caller's
// pointer set, and every other method, the unknown 77 too, nulls it.
TEST_F(SetBufferTest, TheCallersPointerIsClearedUnlessTheCallerKeepsTheArray) {
  struct Case {
    unsigned int method;
    bool pointer_kept;
  };
  RELEASE_RECORDER releases;
  const Case cases[] = {{AM_CALLER, true},  {AM_PERSISTENT, false}, {AM_NEW, false},
                        {AM_MALLOC, false}, {AM_KERNEL, false},     {AM_CALLBACK, false},
                        {77, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    int caller_array[4] = {1, 2, 3, 4};
    // Methods with an allocator get a block from it, so that the list's release by that method's
    // rule is valid; the rest use the stack array.
    int* array = has_allocator(c.method) ? allocate_for(c.method, 4) : caller_array;
    for (int i = 0; i < 4; ++i) array[i] = i + 1;
    // Copied before the call, because the call may null array.
    int* const given = array;
    {
      TAG_LIST list;
      ASSERT_EQ(list.SetBuffer(static_cast<AllocationMethod>(c.method), array, 4, 0,
                               &RELEASE_RECORDER::record, &releases),
                1);
      EXPECT_EQ(array, c.pointer_kept ? given : nullptr);
      EXPECT_EQ(static_cast<const int*>(list), given);
      EXPECT_EQ(list.find(3), 2);
    }  // released here by its rule; the unknown method 77 releases nothing
  }
  // Counted after every list is gone, so releases at scope end are included.
  ASSERT_EQ(releases.calls.size(), 1u) << "only the AM_CALLBACK array goes to the callback";
}

// The handle gets a header even though the call is refused, and that header holds its pooled
// array.
TEST_F(SetBufferTest, ARejectedCallOnAnEmptyHandleLeavesAnEmptyHeader) {
  TAG_LIST list;
  int* array = nullptr;
  EXPECT_EQ(list.SetBuffer(AM_CALLER, array, 3), -5);
  EXPECT_NE(header_of(list), nullptr);
  EXPECT_EQ(list.count(), 0);
  EXPECT_EQ(list.valid_count(), 0);
  EXPECT_NE(static_cast<const int*>(list), nullptr) << "the header's pooled array";
}

// Entries are taken as given: the zeros at positions 2 and 5 count in count() (10) but not in
// valid_count() (8), and the duplicate 2 stays at positions 1 and 7.
TEST_F(SetBufferTest, HolesAndDuplicatesAreCountedAsTheyStand) {
  int entries[10] = {1, 2, 0, 4, 5, 0, 7, 2, 9, 10};
  int* array = entries;
  TAG_LIST list;
  ASSERT_EQ(list.SetBuffer(AM_CALLER, array, 10), 1);
  EXPECT_EQ(list.count(), 10);
  EXPECT_EQ(list.valid_count(), 8);
  EXPECT_EQ(list[2], 0);
  EXPECT_EQ(list.find(2), 1);
  // Removing the first 2 leaves the second at position 7, so entries do not shift.
  EXPECT_EQ(list.remove(2), 1);
  EXPECT_EQ(list.find(2), 7);
}

// The index threshold: capacity 32 gets none and 33 gets one, while find and add work the same
// either way, with 6 going to position 1 after the single entry.
TEST_F(SetBufferTest, OnlyAnArrayOfMoreThan32SlotsGetsAnIndex) {
  for (int capacity : {32, 33}) {
    SCOPED_TRACE(capacity);
    std::vector<int> storage(static_cast<std::size_t>(capacity), 0);
    storage[0] = 5;
    int* array = storage.data();
    TAG_LIST list;
    ASSERT_EQ(list.SetBuffer(AM_CALLER, array, 1, capacity), 1);
    EXPECT_EQ(header_of(list)->index != nullptr, capacity == 33);
    EXPECT_EQ(list.find(5), 0);
    EXPECT_EQ(list.add(6), 1);
    EXPECT_EQ(list.find(6), 1);
  }
}

TEST_F(SetBufferTest, AnExistingIndexIsEmptiedAndRefilledAndTheCursorReset) {
  TAG_LIST list;
  std::vector<int> tags(40);
  for (int i = 0; i < 40; ++i) tags[static_cast<std::size_t>(i)] = 1000 + i;
  // Forty tags is past the 32 pooled slots, so the list grows and builds an index.
  ASSERT_EQ(list.add_no_check(tags.data(), 40), 1);  // grown, indexed
  const HASH* index = header_of(list)->index;
  // Positions the cursor, which SetBuffer must reset to -1.
  list[5];

  int entries[4] = {7, 1000, 8, 9};
  int* array = entries;
  ASSERT_EQ(list.SetBuffer(AM_CALLER, array, 4), 1);
  // The same index object is kept, emptied of the 40 old pairs and refilled from the new entries.
  EXPECT_EQ(header_of(list)->index, index);
  EXPECT_EQ(header_of(list)->cursor, -1);
  EXPECT_EQ(list.find(1000), 1);
  EXPECT_EQ(list.find(1001), -1) << "the old pairs are gone";
  EXPECT_EQ(list.find(9), 3);
}

TEST_F(SetBufferTest, AWalkGoesOnInTheNewArrayOfAListWithoutAnIndex) {
  TAG_LIST list;
  for (int tag : {1, 2, 3, 4, 5}) list.add(tag);
  // Leaves the walk at position 3.
  list[3];

  int entries[6] = {10, 20, 30, 40, 0, 60};
  int* array = entries;
  ASSERT_EQ(list.SetBuffer(AM_CALLER, array, 6), 1);
  // Position 4 holds 0 and is passed over, so the next entry returned is 60 at position 5, then 0
  // at the end.
  EXPECT_EQ(list.next(), 60) << "the walk continues after position 3";
  EXPECT_EQ(list.next(), 0);
}

// Each way of letting go must call the callback once with the adopted array and its data, and a
// later purge must not call it again.
TEST_F(SetBufferTest, ACallbackArrayIsReleasedOnceWhenTheListLetsItGo) {
  struct Case {
    const char* what;
    void (*let_go)(TAG_LIST&);
  };
  const Case cases[] = {
      {"growth", [](TAG_LIST& list) { list.add(99); }},
      {"a second SetBuffer",
       [](TAG_LIST& list) {
         // Static, so the replacement array outlives the list that adopts it.
         static int other[2] = {1, 2};
         int* array = other;
         list.SetBuffer(AM_CALLBACK, array, 2, 0, &release_nothing, nullptr);
       }},
      {"purge", [](TAG_LIST& list) { list.purge(); }},
      {"destruction",
       [](TAG_LIST& list) {
         // Destroyed and rebuilt in place, so the purge below and the end of scope still act on a
         // live handle.
         list.~TAG_LIST();
         new (&list) TAG_LIST;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RELEASE_RECORDER releases;
    int entries[4] = {1, 2, 3, 4};
    int* array = entries;
    TAG_LIST list;
    ASSERT_EQ(list.SetBuffer(AM_CALLBACK, array, 4, 4, &RELEASE_RECORDER::record, &releases), 1);
    EXPECT_TRUE(releases.calls.empty());

    c.let_go(list);
    ASSERT_EQ(releases.calls.size(), 1u);
    EXPECT_EQ(releases.calls[0].array, entries);
    EXPECT_EQ(releases.calls[0].data, &releases);
    list.purge();
    EXPECT_EQ(releases.calls.size(), 1u) << "never twice";
  }
}

TEST_F(SetBufferTest, AFailedIndexInsertionIsReportedAndTheIndexDropped) {
  std::vector<int> storage(200);  // room left, so that add searches before any growth
  for (int i = 0; i < 100; ++i) storage[static_cast<std::size_t>(i)] = i + 1;
  int* array = storage.data();
  TAG_LIST list;
  list.add(5);
  {
    // With both pools drained, the table and nodes must come through area allocations, which the
    // next line makes fail at the third.
    DRAINED_POOL index_pool(pools::index());
    DRAINED_POOL node_pool(pools::node());
    sm_control::fail_area_alloc(3);  // the table, a node, then one that fails
    EXPECT_EQ(list.SetBuffer(AM_CALLER, array, 100, 200), -7);
  }
  // The failed insertion drops the index but keeps all 100 entries.
  EXPECT_EQ(header_of(list)->index, nullptr);
  EXPECT_EQ(list.valid_count(), 100);
  EXPECT_EQ(list.find(100), -4) << "never 'absent' for a tag the array holds";
  EXPECT_EQ(list.add(100), -4) << "so it cannot be stored twice";
}

// An array the list already releases under AM_MALLOC, or a pointer inside it, is refused, and so
// is the list's own pooled array.
TEST_F(SetBufferTest, TheArrayTheListAlreadyReleasesIsRefused) {
  int* owned = static_cast<int*>(std::malloc(4 * sizeof(int)));
  for (int i = 0; i < 4; ++i) owned[i] = i + 1;
  int* array = owned;
  TAG_LIST list;
  ASSERT_EQ(list.SetBuffer(AM_MALLOC, array, 4), 1);

  int* again = owned;
  EXPECT_EQ(list.SetBuffer(AM_CALLER, again, 2), -5);
  int* inside = owned + 1;
  EXPECT_EQ(list.SetBuffer(AM_MALLOC, inside, 2), -5);
  // The refused call leaves the caller's pointer set.
  EXPECT_EQ(again, owned);
  EXPECT_EQ(list.find(4), 3) << "the array is still the list's";

  TAG_LIST pooled;
  pooled.add(1);
  int* pooled_array = const_cast<int*>(static_cast<const int*>(pooled));
  EXPECT_EQ(pooled.SetBuffer(AM_CALLER, pooled_array, 1), -5);
}

// Re-adopting the same caller's array with a smaller n is accepted and shrinks the count from 4 to
// 2.
TEST_F(SetBufferTest, ACallersArrayMayBeAdoptedAgainByTheListThatHoldsIt) {
  int entries[4] = {1, 2, 3, 4};
  int* array = entries;
  TAG_LIST list;
  ASSERT_EQ(list.SetBuffer(AM_CALLER, array, 4), 1);
  EXPECT_EQ(list.SetBuffer(AM_CALLER, array, 2), 1);
  EXPECT_EQ(list.count(), 2);
}

}  // namespace
