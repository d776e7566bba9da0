// tests/released_memory_test.cpp - memory given back is poisoned, so that
// AddressSanitizer reports the first touch of it.
//
// Each case releases one kind of block the way the library or its storage
// manager does, touches it, and expects the report; the touch runs in a
// child process, which the report stops. Every block is made in the child,
// so the test process itself holds nothing afterwards.

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>

#include "hash_index/bucket_table.h"
#include "platform/storage_manager/storage_manager.h"
#include "tag_list/tag_list.h"
#include "tests/support/list_access.h"
#include "tests/support/sanitizers.h"
#include "tests/support/storage_checks.h"

namespace {

// A read the compiler must make.
int touch(const void* block, std::size_t offset) {
  return static_cast<const volatile unsigned char*>(block)[offset];
}

// A list past its 32 pooled slots, so that it has an index of bucket nodes.
void fill_past_pooled_slots(TAG_LIST& list) {
  for (int tag = 1; tag <= 40; ++tag) list.add(tag);
}

// Past the free-list link at the start of a released pool block.
constexpr std::size_t kPastLink = 16;

// A slot array goes back to the slot pool when its list is purged.
void touch_released_slot_array() {
  TAG_LIST list;
  list.add(7);
  const int* slots = list;
  list.purge();
  touch(slots, kPastLink);
}

// The index's nodes go back to the node pool with the list.
void touch_released_node() {
  TAG_LIST list;
  fill_past_pooled_slots(list);
  const HASH* index = header_of(list)->index;
  const void* node = index->buckets[index->bucket_number(1)];
  list.purge();
  touch(node, kPastLink);
}

// A block freed in a storage-manager area.
void touch_released_area_block() {
  const int area = SM_create_area("released block", 0);
  void* block = SM_alloc_in_area(area, 64);
  SM_free_in_area(area, block);
  touch(block, 8);
}

// A freed persistent block large enough for a mapping of its own, which the
// storage manager keeps for a later request instead of unmapping it.
void touch_released_kept_mapping() {
  void* block = SM_alloc_persistent(65536 * sizeof(int));
  SM_free(block);
  touch(block, 4096);
}

using ReleasedMemoryDeathTest = StorageCheckedTest;

TEST_F(ReleasedMemoryDeathTest, ATouchOfReleasedMemoryIsReported) {
  if (!TAG_LIST_TEST_ADDRESS_SANITIZER) GTEST_SKIP() << "needs an AddressSanitizer build";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* what;
    std::function<void()> touch_released;
  };
  const Case cases[] = {
      {"a released slot array", touch_released_slot_array},
      {"a released bucket node", touch_released_node},
      {"a released area block", touch_released_area_block},
      {"a released mapping the storage manager keeps", touch_released_kept_mapping},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_DEATH(c.touch_released(), "AddressSanitizer: use-after-poison");
  }
}

}  // namespace
