// tests/virtual_list_test.cpp - the header behind a TAG_LIST, seen from
// inside, with the header and slot pools behind it.
//
// FreeBuffer releasing by every AllocationMethod, header initialisation over
// reused blocks, pool reuse by purge, what a copy owns, and the limit of the
// linear search. This program links the library's code and has pools of its
// own, made by its static initialisation like the library's.

#include "tag_list/virtual_list.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/kernel/zq_control.h"
#include "platform/storage_manager/sm_control.h"
#include "platform/storage_manager/storage_manager.h"
#include "storage/pools.h"
#include "tag_list/tag_list.h"
#include "tests/support/call_log.h"
#include "tests/support/list_access.h"
#include "tests/support/method_arrays.h"
#include "tests/support/pool_access.h"
#include "tests/support/release_recorder.h"
#include "tests/support/storage_checks.h"

namespace pools = tag_list::storage::pools;

// This program's new and delete, over malloc and free (which the sanitizers
// still check), so that a test can see an AM_NEW array reach the scalar delete
// and not the array form.
namespace {
const void* g_watched_block = nullptr;
int g_watched_deletes = 0;

void* new_block(std::size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}
void scalar_delete(void* block) noexcept {
  if (block != nullptr && block == g_watched_block) ++g_watched_deletes;
  std::free(block);
}
}  // namespace

void* operator new(std::size_t size) { return new_block(size); }
void* operator new[](std::size_t size) { return new_block(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* block) noexcept { scalar_delete(block); }
void operator delete(void* block, std::size_t) noexcept { scalar_delete(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { scalar_delete(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }

namespace {

using LOG = std::vector<std::string>;

// The release callback that every test array carries; only AM_CALLBACK may
// call it.
RELEASE_RECORDER g_releases;
constexpr RELEASE_FN log_release = &RELEASE_RECORDER::record;

// A 32-slot array made the way `method` releases it; `caller` serves the
// methods under which the list frees nothing itself.
int* make_array(unsigned method, int* caller) {
  return has_allocator(method) ? allocate_for(method, 32) : caller;
}

// Puts `array` in place of the header's pooled slot array, which goes back to
// the slot pool, with the tags copied over; `method` is to release it, and
// the logging callback comes along whatever the method.
// pre: the header has its pooled array.
void hand_over(VIRTUAL_LIST& list, int* array, unsigned method) {
  ASSERT_EQ(list.method, AM_POOL);
  ASSERT_NE(list.slots, nullptr);
  const int used = list.high_index + 1;
  if (used > 0) std::memcpy(array, list.slots, static_cast<std::size_t>(used) * sizeof(int));
  pools::slot().release(list.slots);
  list.slots = array;
  list.method = method;
  list.free_fn = log_release;
  list.free_data = &g_releases;
}

class HeaderTest : public StorageCheckedTest {
 protected:
  void SetUp() override {
    StorageCheckedTest::SetUp();
    g_releases = {};
    g_watched_block = nullptr;
    g_watched_deletes = 0;
  }
};

// --- FreeBuffer -----------------------------------------------------------------

class FreeBufferTest : public HeaderTest {
 protected:
  void SetUp() override {
    HeaderTest::SetUp();
    renew_list();
  }
  void TearDown() override {
    drop_list();
    HeaderTest::TearDown();
  }

  // A new header with its pooled slot array, in place of the one there was.
  void renew_list() {
    drop_list();
    list_ = new VIRTUAL_LIST;
    ASSERT_NE(list_, nullptr);
    ASSERT_NE(list_->slots, nullptr);
  }
  void drop_list() {
    if (list_ == nullptr) return;
    if (list_->method == AM_POOL && list_->slots != nullptr) pools::slot().release(list_->slots);
    delete list_;  // the header block; any other array is the test's
    list_ = nullptr;
  }

  // Releases the header's array by `method`, with the call log cleared first.
  void free_buffer() {
    sm_control::clear_calls();
    list_->FreeBuffer(FREE_MODE::purge);
  }

  VIRTUAL_LIST* list_ = nullptr;
};

// Each release rule, and what shows that the array went where the rule
// sends it: a count that goes from `before` to `after`. A release by any
// other rule shows as well, in the calls to the storage manager, the scalar
// delete or the callback; free itself is watched by the sanitizer builds and
// valgrind, where a leak or a release by another function fails.
TEST_F(FreeBufferTest, EachMethodReleasesItsArrayByItsOwnRule) {
  struct Case {
    unsigned method;
    const char* observed;
    std::function<int(const int* array)> observe;
    int before;
    int after;
  };
  const Case cases[] = {
      {AM_PERSISTENT, "live persistent blocks",
       [](const int*) { return sm_control::live_persistent_blocks(); }, 1, 0},
      {AM_NEW, "scalar deletes of the array", [](const int*) { return g_watched_deletes; }, 0, 1},
      {AM_MALLOC, "releases by another rule",
       [](const int*) { return g_watched_deletes + g_releases.count(); }, 0, 0},
      {AM_KERNEL, "live kernel blocks", [](const int*) { return ZQ_MEMORY_live_blocks(); }, 1, 0},
      {AM_POOL, "the array heads the slot pool's free list",
       [](const int* array) { return static_cast<int>(pools::slot().free_head == array); }, 0, 1},
      {AM_CALLBACK, "callback calls", [](const int*) { return g_releases.count(); }, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    renew_list();
    g_releases = {};
    g_watched_deletes = 0;
    std::array<int, 32> caller{};
    int* array = list_->slots;
    if (c.method == AM_POOL) {
      list_->free_fn = log_release;  // never called for the pool's own array
    } else {
      array = make_array(c.method, caller.data());
      hand_over(*list_, array, c.method);
    }
    g_watched_block = array;
    EXPECT_EQ(c.observe(array), c.before) << c.observed;

    free_buffer();
    // A block allocated later may take the freed address: watch no further.
    g_watched_block = nullptr;
    EXPECT_EQ(c.observe(array), c.after) << c.observed;
    EXPECT_EQ(call_log({{array, "A"}}), c.method == AM_PERSISTENT ? LOG{"SM_free(A)"} : LOG{});
    EXPECT_EQ(list_->slots, nullptr);
    EXPECT_EQ(list_->method, c.method);
    EXPECT_EQ(g_watched_deletes, c.method == AM_NEW ? 1 : 0);
    EXPECT_EQ(g_releases.count(), c.method == AM_CALLBACK ? 1 : 0);
    EXPECT_EQ(g_releases.last().array, c.method == AM_CALLBACK ? array : nullptr);
    EXPECT_EQ(g_releases.last().data, c.method == AM_CALLBACK ? &g_releases : nullptr);

    free_buffer();  // nothing left to release
    EXPECT_EQ(c.observe(array), c.after) << c.observed;
    EXPECT_EQ(g_releases.count(), c.method == AM_CALLBACK ? 1 : 0);
    EXPECT_TRUE(call_log().empty());
  }
}

TEST_F(FreeBufferTest, CallbackArrayWithoutACallbackStays) {
  std::array<int, 32> caller{};
  hand_over(*list_, caller.data(), AM_CALLBACK);
  list_->free_fn = nullptr;
  free_buffer();
  EXPECT_EQ(list_->slots, caller.data());
  EXPECT_TRUE(call_log().empty());
}

TEST_F(FreeBufferTest, CallerAndUnknownMethodsReleaseNothing) {
  std::array<int, 32> caller{};
  hand_over(*list_, caller.data(), AM_CALLER);
  void* const pool_head = pools::slot().free_head;
  // AM_CALLER, the gaps next to AM_POOL and AM_CALLBACK, and past them.
  for (const unsigned method : {0u, 6u, 254u, 256u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(method);
    list_->method = method;
    free_buffer();
    EXPECT_EQ(list_->slots, caller.data());
    EXPECT_EQ(list_->method, method);
    EXPECT_EQ(g_releases.count(), 0);
    EXPECT_TRUE(call_log().empty());
    EXPECT_EQ(pools::slot().free_head, pool_head);
  }
}

TEST_F(FreeBufferTest, NoArrayNoRelease) {
  void* const pool_head = pools::slot().free_head;
  pools::slot().release(list_->slots);
  list_->slots = nullptr;
  list_->free_fn = log_release;
  for (const unsigned method :
       {AM_PERSISTENT, AM_NEW, AM_MALLOC, AM_KERNEL, AM_POOL, AM_CALLBACK}) {
    SCOPED_TRACE(method);
    list_->method = method;
    free_buffer();
    EXPECT_TRUE(call_log().empty());
  }
  EXPECT_EQ(g_releases.count(), 0);
  EXPECT_NE(pools::slot().free_head, pool_head);  // the one release above
  list_->method = AM_CALLER;
}

// --- Header initialisation and pool reuse ---------------------------------------

using PoolReuse = HeaderTest;

TEST_F(PoolReuse, NewHeaderSetsEveryFieldOverADirtyBlock) {
  // Pools never clear a block: dirty one of each kind and give them back, so
  // that the next header is built over them.
  void* header_block = pools::header().allocate();
  void* slot_block = pools::slot().allocate();
  ASSERT_NE(header_block, nullptr);
  ASSERT_NE(slot_block, nullptr);
  std::memset(header_block, 0xA5, pools::kHeaderBlockSize);
  std::memset(slot_block, 0x5A, pools::kSlotBlockSize);
  pools::slot().release(slot_block);
  pools::header().release(header_block);

  VIRTUAL_LIST* list = new VIRTUAL_LIST;
  ASSERT_EQ(static_cast<void*>(list), header_block);
  EXPECT_EQ(static_cast<void*>(list->slots), slot_block);
  EXPECT_EQ(list->high_index, -1);
  EXPECT_EQ(list->cursor, -1);
  EXPECT_EQ(list->capacity, 32);
  EXPECT_EQ(list->n_valid, 0);
  EXPECT_EQ(list->index, nullptr);
  EXPECT_EQ(list->method, AM_POOL);
  EXPECT_EQ(list->free_fn, nullptr);
  EXPECT_EQ(list->free_data, nullptr);
  // The slot block is not cleared either; nothing reads past high_index.
  EXPECT_EQ(list->slots[31], 0x5A5A5A5A);

  EXPECT_EQ(list->add(7), 0);
  EXPECT_EQ(list->find(0x5A5A5A5A), -1);
  EXPECT_EQ(list->next(), 7);
  EXPECT_EQ(list->next(), 0);
  list->FreeBuffer(FREE_MODE::purge);
  delete list;
}

TEST_F(PoolReuse, HeaderWithoutASlotBlockKeepsItsCapacity) {
  // A free header block, an empty slot free list, and a slot area that
  // refuses: the header comes, its slot array does not.
  pools::header().release(pools::header().allocate());
  const DRAINED_POOL slot_pool(pools::slot());
  sm_control::fail_area_alloc(1);
  VIRTUAL_LIST* list = new VIRTUAL_LIST;
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->slots, nullptr);
  EXPECT_EQ(list->capacity, 32);
  EXPECT_EQ(list->high_index, -1);
  EXPECT_EQ(list->add(1), -3);
  delete list;
}

TEST_F(PoolReuse, PurgedListsBlocksGoToTheNextList) {
  TAG_LIST first;
  ASSERT_EQ(first.add(1), 0);
  VIRTUAL_LIST* const header = header_of(first);
  int* const slots = header->slots;
  first.purge();
  EXPECT_EQ(header_of(first), nullptr);
  EXPECT_EQ(pools::header().free_head, header);
  EXPECT_EQ(pools::slot().free_head, slots);

  sm_control::clear_calls();
  TAG_LIST second;
  ASSERT_EQ(second.add(2), 0);
  EXPECT_EQ(header_of(second), header);
  EXPECT_EQ(header_of(second)->slots, slots);
  EXPECT_TRUE(call_log().empty()) << "warm pools need no storage-manager call";
}

TEST_F(PoolReuse, MoveHandsTheHeaderOver) {
  TAG_LIST source;
  source.add(1);
  VIRTUAL_LIST* const header = header_of(source);
  TAG_LIST moved(std::move(source));
  EXPECT_EQ(header_of(moved), header);
  EXPECT_EQ(header_of(source), nullptr);  // NOLINT(bugprone-use-after-move)
  TAG_LIST assigned;
  assigned = std::move(moved);
  EXPECT_EQ(header_of(assigned), header);
  EXPECT_EQ(header_of(moved), nullptr);  // NOLINT(bugprone-use-after-move)
}

// --- The cursor after the last tag ------------------------------------------------

using CursorInside = HeaderTest;

// Seen from outside, a cursor left anywhere past the last tag behaves alike;
// the rule is that it ends on high_index.
TEST_F(CursorInside, NextPastTheLastTagPutsTheCursorOnTheHighIndex) {
  TAG_LIST list;
  list.add(1);
  list.add(2);
  list.add(3);
  list.remove(3);  // a hole at the high index
  list.reset();
  EXPECT_EQ(list.next(), 1);
  EXPECT_EQ(list.next(), 2);
  EXPECT_EQ(header_of(list)->cursor, 1);
  EXPECT_EQ(list.next(), 0);
  EXPECT_EQ(header_of(list)->cursor, 2);
  EXPECT_EQ(list[5], 0);
  EXPECT_EQ(header_of(list)->cursor, 2);
}

// --- What a copy owns ------------------------------------------------------------

using CopyOwnership = HeaderTest;

TEST_F(CopyOwnership, CopyOwnsPooledStorageWhateverTheSourcesRule) {
  for (const unsigned method :
       {AM_CALLER, AM_PERSISTENT, AM_NEW, AM_MALLOC, AM_KERNEL, AM_CALLBACK}) {
    SCOPED_TRACE(method);
    g_releases = {};
    std::array<int, 32> caller{};
    {
      TAG_LIST source;
      source.add(1);
      source.add(2);
      source.add(3);
      source.remove(2);
      VIRTUAL_LIST* const original = header_of(source);
      int* const array = make_array(method, caller.data());
      hand_over(*original, array, method);
      {
        const TAG_LIST copy(source);
        const VIRTUAL_LIST* const c = header_of(copy);
        ASSERT_NE(c, nullptr);
        EXPECT_NE(c, original);
        EXPECT_NE(c->slots, nullptr);
        EXPECT_NE(c->slots, array);
        EXPECT_EQ(c->method, AM_POOL);
        EXPECT_EQ(c->free_fn, nullptr);
        EXPECT_EQ(c->free_data, nullptr);
        EXPECT_EQ(copy.count(), 3);
        EXPECT_EQ(copy.valid_count(), 2);
        EXPECT_EQ(copy[0], 1);
        EXPECT_EQ(copy[1], 0);
        EXPECT_EQ(copy[2], 3);
      }
      // The copy released only its own storage.
      EXPECT_EQ(g_releases.count(), 0);
      EXPECT_EQ(original->slots, array);
      EXPECT_EQ(source.find(3), 2);
      EXPECT_EQ(ZQ_MEMORY_live_blocks(), method == AM_KERNEL ? 1 : 0);
      EXPECT_EQ(sm_control::live_persistent_blocks(), method == AM_PERSISTENT ? 1 : 0);
    }
    // The source released its array by its own rule.
    EXPECT_EQ(g_releases.count(), method == AM_CALLBACK ? 1 : 0);
    EXPECT_EQ(ZQ_MEMORY_live_blocks(), 0);
    EXPECT_EQ(sm_control::live_persistent_blocks(), 0);
  }
}

// --- The linear search's limit ----------------------------------------------------

using LinearSearch = HeaderTest;

TEST_F(LinearSearch, IsRefusedAboveThirtyTwoSlotsWithoutAnIndex) {
  std::array<int, 64> caller{};
  TAG_LIST list;
  ASSERT_EQ(list.add(1), 0);
  VIRTUAL_LIST* const header = header_of(list);
  hand_over(*header, caller.data(), AM_CALLER);
  header->capacity = 64;  // 33 slots or more need an index

  EXPECT_EQ(list.find(1), -4);
  EXPECT_EQ(list.add(2), -4);
  EXPECT_EQ(list.remove(1), -4);
  EXPECT_EQ(list.count(), 1);
  EXPECT_EQ(list.valid_count(), 1);
  EXPECT_EQ(list.add_no_check(2), 1);  // stores without a search
  EXPECT_EQ(caller[1], 2);

  header->capacity = 32;
  EXPECT_EQ(list.find(2), 1);
}

// --- The internal checks ---------------------------------------------------------

// They are compiled into every build with the tests: a header asked about
// the null tag, which the handle always refuses first, stops the process.
using InternalChecksDeathTest = StorageCheckedTest;

TEST_F(InternalChecksDeathTest, AreOnInTestBuilds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  VIRTUAL_LIST* list = new VIRTUAL_LIST;
  ASSERT_NE(list, nullptr);
  EXPECT_DEATH(list->find(0), "check failed: tag != 0");
  list->FreeBuffer(FREE_MODE::purge);
  delete list;
}

}  // namespace
