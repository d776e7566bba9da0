// Growth past the pooled 32 slots, the index that comes with it, and the
// bulk forms of add and add_no_check.

#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <vector>

#include "hash_index/bucket_table.h"
#include "platform/storage_manager/sm_control.h"
#include "platform/storage_manager/storage_manager.h"
#include "storage/pools.h"
#include "tests/support/list_access.h"
#include "tests/support/pool_access.h"
#include "tests/support/storage_checks.h"

namespace pools = tag_list::storage::pools;

#if defined(_WIN32)
#  include <windows.h>
#else
#  include <sys/mman.h>
#endif

namespace {

using sm_control::Call;

// Tags first..first + n - 1, one per slot.
std::vector<int> ascending_tags(int n, int first = 1) {
  // n is converted to size_t, so it must not be negative; ascending_tags(3, 5) gives 5, 6, 7.
  std::vector<int> tags(static_cast<std::size_t>(n));
  std::iota(tags.begin(), tags.end(), first);
  return tags;
}

void fill(TAG_LIST& list, const std::vector<int>& tags) {
  // 1 is the bulk forms' success answer. An empty vector would be refused with -1, so fill needs
  // at least one tag.
  ASSERT_EQ(list.add_no_check(tags.data(), static_cast<int>(tags.size())), 1);
}

// One add at a time: a bulk append that exactly fills the array already grows.
void fill_one_by_one(TAG_LIST& list, const std::vector<int>& tags) {
  // A failing ASSERT returns only from this helper, not from the calling test, which then goes on
  // with a partly filled list.
  for (int tag : tags) ASSERT_GE(list.add_no_check(tag), 0);
}

using GrowthTest = StorageCheckedTest;

TEST_F(GrowthTest, ThirtyThirdTagMovesTheListToAnIndexedPersistentBlock) {
  TAG_LIST list;
  fill_one_by_one(list, ascending_tags(32, 100));
  // Taken through the slot array conversion so it can be compared with the slot pool's free head
  // after the growth.
  const int* pooled = list;

  EXPECT_EQ(list.add(7), 32);
  const VIRTUAL_LIST* header = header_of(list);
  EXPECT_EQ(header->capacity, 65536);
  EXPECT_EQ(header->method, AM_PERSISTENT);
  ASSERT_NE(header->index, nullptr);
  // A released block goes to the front of its pool's free list, so the head is exactly the array
  // the list gave up.
  EXPECT_EQ(pools::slot().free_head, pooled) << "the pooled array goes back to its pool";
  for (int p = 0; p < 32; ++p) EXPECT_EQ(list.find(100 + p), p);
  EXPECT_EQ(list.find(7), 32);

  EXPECT_EQ(list.remove(105), 5);
  EXPECT_EQ(list.find(105), -1);
  // Removal leaves a hole at 5 and does not reuse it. The next add goes after the last slot, which
  // is 33 here because 7 took 32.
  EXPECT_EQ(list.add(105), 33) << "a removed tag comes back at a new position";
}

TEST_F(GrowthTest, GrowthAsksTheStorageManagerInOrderAndUsesEveryWholeSlot) {
  // A block of whole pages, whose length then ends in 2 stray bytes.
  sm_control::set_persistent_extra(10);
  sm_control::set_length_shortfall(2);
  TAG_LIST list;
  fill_one_by_one(list, ascending_tags(32));
  sm_control::clear_calls();

  // Only the 33rd tag needs growth; the 32 before fit the pooled array.
  ASSERT_EQ(list.add(33), 32);
  std::vector<Call> persistent_calls;
  for (const auto& record : sm_control::calls()) {
    // Allocations in areas (pool and index blocks) are filtered out, so only the order of
    // persistent-block calls is compared.
    if (record.call != Call::alloc_in_area) persistent_calls.push_back(record.call);
  }
  EXPECT_EQ(persistent_calls,
            (std::vector<Call>{Call::alloc_persistent, Call::length, Call::validate}));
  // The first call of all is the persistent request: 65,536 slots of 4 bytes.
  EXPECT_EQ(sm_control::calls().front().size, 65536u * 4);
  const int length = SM_length(static_cast<const int*>(list));
  EXPECT_EQ(length, 65536 * 4 + 4096 - 2) << "a page more than asked";
  // Capacity is the length in whole slots: 266,238 bytes / 4 = 66,559, and the 2 stray bytes are
  // dropped.
  EXPECT_EQ(header_of(list)->capacity, length / 4);
}

TEST_F(GrowthTest, SecondGrowthKeepsEveryPositionAndTheIndex) {
  TAG_LIST list;
  const std::vector<int> tags = ascending_tags(65536);
  fill(list, tags);
  // Kept to show that the second growth moves the slots but keeps the same index object.
  const HASH* index = header_of(list)->index;

  EXPECT_EQ(list.add(-5), 65536);
  EXPECT_GE(header_of(list)->capacity, 131072);
  EXPECT_EQ(header_of(list)->index, index) << "growth keeps the index it has";
  for (int p : {0, 31, 32, 65535}) EXPECT_EQ(list.find(tags[static_cast<std::size_t>(p)]), p);
  EXPECT_EQ(list.find(-5), 65536);
  EXPECT_EQ(list.remove(40000), 39999);
  EXPECT_EQ(list.find(40000), -1);
  // count includes the hole left by removing 40000, so it is one more than valid_count.
  EXPECT_EQ(list.count(), 65537);
  EXPECT_EQ(list.valid_count(), 65536);
}

TEST_F(GrowthTest, NoPersistentBlockLeavesTheListAsItWas) {
  TAG_LIST list;
  fill_one_by_one(list, ascending_tags(32));
  const int* pooled = list;
  sm_control::fail_persistent_alloc(1, sm_control::Failure::from_then_on);

  // -6 is the answer when growth could not be had, from both the checked and the unchecked add.
  EXPECT_EQ(list.add(33), -6);
  EXPECT_EQ(list.add_no_check(33), -6);
  EXPECT_EQ(static_cast<const int*>(list), pooled);
  EXPECT_EQ(header_of(list)->capacity, 32);
  EXPECT_EQ(header_of(list)->method, AM_POOL);
  EXPECT_EQ(list.count(), 32);
  EXPECT_EQ(list.find(32), 31);
}

// A full list grows only for a tag it lacks: a tag it holds gets its
// position without a persistent block, even when none could be had.
TEST_F(GrowthTest, AddOfAHeldTagToAFullListFindsItWithoutGrowing) {
  // Captured by reference in the second case, so the adopted array outlives each list built over
  // it.
  std::vector<int> adopted = ascending_tags(8, 500);
  struct Case {
    const char* what;
    std::function<void(TAG_LIST&)> build;
    int held_tag;
    int position;
  };
  const Case cases[] = {
      {"32 pooled slots", [](TAG_LIST& l) { fill_one_by_one(l, ascending_tags(32)); }, 20, 19},
      {"an adopted array without room",
       [&](TAG_LIST& l) {
         int* array = adopted.data();
         ASSERT_EQ(l.SetBuffer(AM_CALLER, array, 8), 1);
       },
       503, 3},
      {"a full indexed block",
       [](TAG_LIST& l) {
         fill(l, ascending_tags(65535));
         ASSERT_EQ(l.add_no_check(-1), 65535);
       },
       40000, 39999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TAG_LIST list;
    c.build(list);
    // A copy by value, since the header pointed to may change if growth happens.
    const VIRTUAL_LIST before = *header_of(list);
    ASSERT_EQ(before.high_index + 1, before.capacity) << "the list is full";
    sm_control::fail_persistent_alloc(1, sm_control::Failure::from_then_on);
    sm_control::clear_calls();

    EXPECT_EQ(list.add(c.held_tag), c.position);
    EXPECT_TRUE(sm_control::calls().empty()) << "no growth was tried";
    EXPECT_EQ(list.add(-7), -6) << "an absent tag still needs the growth that fails";
    const VIRTUAL_LIST* after = header_of(list);
    EXPECT_EQ(after->slots, before.slots);
    EXPECT_EQ(after->capacity, before.capacity);
    EXPECT_EQ(after->index, before.index);
    EXPECT_EQ(list.count(), before.high_index + 1);
    // Clears the from-then-on failure so the next case can build its list.
    sm_control::reset();
  }
}

// A block shorter than asked would be overrun by the copy: it goes back, and
// the list stays where it was.
TEST_F(GrowthTest, APersistentBlockShorterThanAskedIsGivenBack) {
  TAG_LIST list;
  fill_one_by_one(list, ascending_tags(32));
  const int* pooled = list;
  sm_control::set_length_shortfall(16);  // 65,532 slots for 65,536 asked

  EXPECT_EQ(list.add(33), -6);
  // No persistent block is left alive, so the short block was handed back and not leaked.
  EXPECT_EQ(sm_control::live_persistent_blocks(), 0);
  EXPECT_EQ(static_cast<const int*>(list), pooled);
  EXPECT_EQ(list.count(), 32);

  sm_control::set_length_shortfall(0);
  EXPECT_EQ(list.add(33), 32) << "a later growth succeeds";
}

TEST_F(GrowthTest, WithoutAnIndexSearchesRefuseUntilALaterGrowthBuildsOne) {
  TAG_LIST list;
  const std::vector<int> tags = ascending_tags(32);
  fill_one_by_one(list, tags);
  {
    DRAINED_POOL index_pool(pools::index());
    sm_control::fail_area_alloc(1);
    // Within this scope the index pool is drained, so the index would need an area allocation,
    // which the planned failure refuses. The array still moves.
    EXPECT_EQ(list.add(33), -6);
  }
  EXPECT_EQ(header_of(list)->capacity, 65536) << "the array has moved all the same";
  EXPECT_EQ(header_of(list)->index, nullptr);
  // -4 means no search can be answered. It differs from -1 (not found) so that no held tag is
  // reported absent.
  EXPECT_EQ(list.find(1), -4);
  EXPECT_EQ(list.remove(1), -4);
  EXPECT_EQ(list.add(33), -4);
  const int more[] = {40, 41};
  EXPECT_EQ(list.add(more, 2), -4);
  EXPECT_EQ(list.add_no_check(33), 32) << "storing without a search still works";

  // 33 + 65,503 = 65,536 slots fill the array exactly, so the single add that follows must grow.
  fill(list, ascending_tags(65536 - 33, 100000));
  EXPECT_EQ(list.add_no_check(99), 65536) << "this growth builds the index";
  ASSERT_NE(header_of(list)->index, nullptr);
  for (int p = 0; p < 32; ++p) EXPECT_EQ(list.find(tags[static_cast<std::size_t>(p)]), p);
  EXPECT_EQ(list.find(33), 32);
  EXPECT_EQ(list.find(99), 65536);
}

TEST_F(GrowthTest, ANodeFailureDuringABulkAppendIsReportedAndDropsTheIndex) {
  TAG_LIST list;
  fill(list, ascending_tags(33));  // grown, indexed
  ASSERT_NE(header_of(list)->index, nullptr);
  const std::vector<int> more = ascending_tags(20000, 1000);
  {
    DRAINED_POOL node_pool(pools::node());
    sm_control::fail_area_alloc(3);  // later insertions succeed again
    // The values are still all stored. The index is dropped rather than kept with missing entries,
    // and the call answers -7.
    EXPECT_EQ(list.add_no_check(more.data(), 20000), -7);
  }
  EXPECT_EQ(list.count(), 20033) << "every value is stored all the same";
  EXPECT_EQ(header_of(list)->index, nullptr);
  for (int tag : {1, 33, 1000, 20999}) {
    EXPECT_EQ(list.find(tag), -4) << "a held tag must never be reported absent";
  }
}

TEST_F(GrowthTest, ANodeFailureWhileFillingANewIndexDropsIt) {
  TAG_LIST list;
  fill_one_by_one(list, ascending_tags(32));
  {
    DRAINED_POOL node_pool(pools::node());
    sm_control::fail_area_alloc(2);  // the index table, then the first node
    // The growth itself is reported as failed, and the partly filled index is not kept.
    EXPECT_EQ(list.add(33), -6);
  }
  EXPECT_EQ(header_of(list)->index, nullptr);
  EXPECT_EQ(list.find(5), -4);
}

TEST_F(GrowthTest, BulkFormsFollowTheirDuplicateRules) {
  struct Case {
    const char* what;
    std::vector<int> held;
    std::vector<int> values;
    bool checked;
    std::vector<int> expected_slots;
  };
  const Case cases[] = {
      {"zeros leave no hole", {}, {5, 0, 6}, false, {5, 6}},
      {"duplicates within the input all go in", {}, {5, 5}, true, {5, 5}},
      {"only absent values go in", {5}, {5, 6}, true, {5, 6}},
      {"nothing new", {5, 6}, {6, 5, 0}, true, {5, 6}},
      {"no check stores duplicates", {5}, {5}, false, {5, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TAG_LIST list;
    for (int tag : c.held) list.add(tag);
    const int n = static_cast<int>(c.values.size());
    // The checked form tests each value only against what the list held before the call, so
    // duplicates within the input both go in; zeros are skipped in both forms.
    EXPECT_EQ(c.checked ? list.add(c.values.data(), n) : list.add_no_check(c.values.data(), n), 1);
    std::vector<int> slots;
    // Reads every slot up to count, holes included, so a hole would show up as a 0.
    for (int p = 0; p < list.count(); ++p) slots.push_back(list[p]);
    EXPECT_EQ(slots, c.expected_slots);
    EXPECT_EQ(list.valid_count(), static_cast<int>(c.expected_slots.size()));
  }
}

TEST_F(GrowthTest, AddingAnotherListSkipsItsHolesAndLeavesItsCursor) {
  TAG_LIST other;
  for (int tag : {1, 2, 3}) other.add(tag);
  other.remove(2);
  // reset followed by next leaves the cursor past tag 1. The last check shows that it stays there.
  other.reset();
  other.next();
  TAG_LIST list;
  list.add(9);

  // Only valid tags are appended: 9, then 1 and 3, so 3 lands at position 2 and the hole at 2 is
  // not copied.
  EXPECT_EQ(list.add(other), 1);
  EXPECT_EQ(list.count(), 3);
  EXPECT_EQ(list.find(3), 2);
  EXPECT_EQ(other.next(), 3) << "the source's cursor did not move";
}

TEST_F(GrowthTest, NothingToAddAllocatesNoHeader) {
  TAG_LIST list;
  const TAG_LIST empty;
  const int values[] = {1};
  EXPECT_EQ(list.add(nullptr, 3), -1);
  EXPECT_EQ(list.add_no_check(values, 0), -1);
  EXPECT_EQ(list.add(values, -1), -1);
  EXPECT_EQ(list.add(empty), -1);
  EXPECT_EQ(list.add_no_check(empty), -1);
  // Every refusal comes before a header is made, so the list stays without one.
  EXPECT_EQ(header_of(list), nullptr);
}

TEST_F(GrowthTest, AppendingAListToItselfAppendsItsValidTagsOnce) {
  TAG_LIST list;
  fill_one_by_one(list, ascending_tags(32));
  list.remove(3);

  // The hole at position 2 is skipped, so 31 tags follow the 32 slots: 32 + 31 = 63, with tags
  // 1..32 minus 3 at positions 32..62.
  EXPECT_EQ(list.add_no_check(list), 1);  // grows: the source array is released
  EXPECT_EQ(list.count(), 63);
  for (int p = 32; p < 63; ++p) EXPECT_NE(list[p], 0);
  EXPECT_EQ(list[32], 1);
  EXPECT_EQ(list[62], 32);

  // Each valid tag is already held, so the checked form appends nothing and still answers 1.
  EXPECT_EQ(list.add(list), 1) << "every value is found: nothing to append";
  EXPECT_EQ(list.count(), 63);
}

TEST_F(GrowthTest, AppendingASliceOfTheListsOwnArraySurvivesItsRelease) {
  TAG_LIST list;
  fill_one_by_one(list, ascending_tags(32));
  // Tag p + 1 sits at position p, so own + 10 covers tags 11..15.
  const int* own = list;

  // Growth gives the pooled array back before the values are copied.
  EXPECT_EQ(list.add_no_check(own + 10, 5), 1);
  EXPECT_NE(static_cast<const int*>(list), own);
  std::vector<int> appended;
  for (int p = 32; p < list.count(); ++p) appended.push_back(list[p]);
  EXPECT_EQ(appended, (std::vector<int>{11, 12, 13, 14, 15}));
}

TEST_F(GrowthTest, ALargeBulkAddBehavesAsAShortOne) {
  TAG_LIST list;
  list.add(7);
  list.add(2000000);
  const std::vector<int> values = ascending_tags(3000000);

  // Of 3,000,000 values, 7 and 2,000,000 are held already. The other 2,999,998 follow the 2 held
  // ones, giving a count of exactly 3,000,000.
  EXPECT_EQ(list.add(values.data(), 3000000), 1) << "all but the two held values go in";
  EXPECT_EQ(list.count(), 3000000);
  EXPECT_EQ(list.find(7), 0);
  EXPECT_EQ(list.find(2000000), 1);
  EXPECT_EQ(list.find(1), 2);
  EXPECT_EQ(list.find(3000000), 2999999);
}

TEST_F(GrowthTest, CountsNearTheLimitAreRefusedWithoutOverflow) {
  TAG_LIST list;
  list.add(1);
  VIRTUAL_LIST* header = header_of(list);
  // Restored before the test ends so teardown sees the list's real header.
  const VIRTUAL_LIST saved = *header;
  // Pretend the list is full at the largest size the storage manager can be
  // asked for. The refusals come before anything reads the slots.
  header->capacity = VIRTUAL_LIST::kMaxSlots;
  header->high_index = VIRTUAL_LIST::kMaxSlots - 1;
  const int values[] = {2, 3};

  EXPECT_EQ(list.add_no_check(4), -6);
  EXPECT_EQ(list.add_no_check(values, 2), -6);
  header->high_index = VIRTUAL_LIST::kMaxSlots - 2;
  EXPECT_EQ(list.add_no_check(values, 2), -6) << "one slot left, two wanted";
  header->capacity = 0x7fffffff;  // an adopted array may claim any capacity
  header->high_index = 0x7fffffff - 1;
  // Here high_index + 1 is already 0x7fffffff, so one more slot would pass INT_MAX; the add must
  // be refused before that sum is formed.
  EXPECT_EQ(list.add_no_check(5), -6);
  EXPECT_EQ(list.add_no_check(values, 2), -6);
  // Refused without asking the storage manager for any block.
  EXPECT_EQ(sm_control::live_persistent_blocks(), 0);

  *header = saved;
  EXPECT_EQ(list.count(), 1);
}

// Zero-filled memory straight from the system, which backs only the pages
// written: room for an array of more slots than any list can grow to.
class UNTOUCHED_MAPPING {
 public:
  // MAP_NORESERVE keeps the system from reserving backing store for the whole range. A failed
  // mapping is turned into null so callers test one value.
  explicit UNTOUCHED_MAPPING(std::size_t bytes) : bytes_(bytes) {
#if defined(_WIN32)
    data_ = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
#else
    data_ = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (data_ == MAP_FAILED) data_ = nullptr;
#endif
  }
  ~UNTOUCHED_MAPPING() {
    // Nothing to release when the mapping failed.
    if (data_ == nullptr) return;
#if defined(_WIN32)
    VirtualFree(data_, 0, MEM_RELEASE);
#else
    munmap(data_, bytes_);
#endif
  }
  // A copy would release the same mapping twice.
  UNTOUCHED_MAPPING(const UNTOUCHED_MAPPING&) = delete;
  UNTOUCHED_MAPPING& operator=(const UNTOUCHED_MAPPING&) = delete;

  int* ints() const { return static_cast<int*>(data_); }  // null when none could be had

 private:
  std::size_t bytes_;
  void* data_;
};

// The slot limit bounds what growth may ask for. An adopted array with room
// beyond it takes an append that fits, as it takes single adds.
TEST_F(GrowthTest, AnAppendThatFitsAnAdoptedArrayPastTheSlotLimitIsStored) {
  constexpr int kHeld = VIRTUAL_LIST::kMaxSlots - 4;
  constexpr int kRoom = VIRTUAL_LIST::kMaxSlots + 60;
  const UNTOUCHED_MAPPING mapping(static_cast<std::size_t>(kRoom) * sizeof(int));
  if (mapping.ints() == nullptr) GTEST_SKIP() << "no 2 GiB mapping could be had";
  int* array = mapping.ints();
  // Only the first slot is nonzero, so the adopted array starts with one valid tag and kHeld - 1
  // holes.
  array[0] = 1;
  TAG_LIST list;
  // Adopts kHeld slots with a capacity of kRoom, which is 64 slots more than kHeld.
  ASSERT_EQ(list.SetBuffer(AM_CALLER, array, kHeld, kRoom), 1);

  const int values[] = {11, 0, 12, 13, 14, 15, 16, 17};  // 8 slots needed, past the limit
  EXPECT_EQ(list.add_no_check(values, 8), 1);
  EXPECT_EQ(list.count(), kHeld + 7);
  EXPECT_EQ(list.find(17), kHeld + 6);
  EXPECT_EQ(list.add(18), kHeld + 7);
  // 1 adopted tag + 7 appended (the 0 is skipped) + 18 = 9 valid tags.
  EXPECT_EQ(list.valid_count(), 9);

  const std::vector<int> beyond_the_room(60, 5);
  // kHeld + 8 + 60 would need kMaxSlots + 64 slots, past kRoom, so this append needs growth past
  // the limit, which is refused.
  EXPECT_EQ(list.add_no_check(beyond_the_room.data(), 60), -6) << "growth past the limit";
  EXPECT_EQ(list.count(), kHeld + 8);
}

TEST_F(GrowthTest, ACopyOfAGrownListIsIndexedAndIndependent) {
  TAG_LIST source;
  fill(source, ascending_tags(40000, 10));
  source.remove(500);
  // The test relies on this read leaving the cursor at position 7, so that next on the copy yields
  // position 8.
  source[7];

  TAG_LIST copy(source);
  ASSERT_NE(header_of(copy)->index, nullptr);
  EXPECT_NE(header_of(copy)->slots, header_of(source)->slots);
  EXPECT_EQ(copy.count(), 40000);
  EXPECT_EQ(copy.valid_count(), 39999);
  EXPECT_EQ(copy.find(500), -1);
  EXPECT_EQ(copy.find(40009), 39999);
  EXPECT_EQ(copy.next(), source[8]) << "the cursor comes along";

  // Tags start at 10, so 11 is at position 1 in both lists.
  EXPECT_EQ(copy.remove(11), 1);
  EXPECT_EQ(source.find(11), 1) << "the source is untouched";
  EXPECT_TRUE(copy != source);
}

}  // namespace
