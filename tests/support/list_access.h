// tests/support/list_access.h - the one way tests reach a list's internals.
//
// A TAG_LIST is exactly one pointer to its header (clients rely on that
// layout), so tests read the pointer instead of befriending the class.
#pragma once

#include <cstring>
#include <vector>

#include "storage/fixed_pool.h"
#include "storage/storage_manager.h"
#include "tag_list/tag_list.h"
#include "tag_list/virtual_list.h"

inline VIRTUAL_LIST* header_of(const TAG_LIST& list) {
  VIRTUAL_LIST* header = nullptr;
  std::memcpy(&header, &list, sizeof header);
  return header;
}

// Takes every block off a pool's free list, so that its next allocation asks
// the storage manager, where a planned failure bites. Giving them back in
// reverse restores the free list exactly.
class DRAINED_POOL {
 public:
  explicit DRAINED_POOL(FIXED_POOL& pool) : pool_(pool) {
    while (pool_.free_head != nullptr) blocks_.push_back(pool_.allocate());
  }
  ~DRAINED_POOL() {
    for (auto it = blocks_.rbegin(); it != blocks_.rend(); ++it) pool_.release(*it);
  }
  DRAINED_POOL(const DRAINED_POOL&) = delete;
  DRAINED_POOL& operator=(const DRAINED_POOL&) = delete;

 private:
  FIXED_POOL& pool_;
  std::vector<void*> blocks_;
};

// Blocks on a pool's free list. A free block holds no object: its link is
// read as bytes.
inline int free_block_count(const FIXED_POOL& pool) {
  int count = 0;
  for (const void* block = pool.free_head; block != nullptr; ++count) {
    std::memcpy(&block, block, sizeof block);
  }
  return count;
}

// Gives the free blocks beyond the first `keep` back to the pool's area. A
// pool never shrinks by itself: what the lists took from the area while the
// pool was drained stays in it, so a test that drains it again and again
// trims it back each time, or the pool grows without bound.
inline void trim_pool(FIXED_POOL& pool, int keep) {
  for (int n = free_block_count(pool); n > keep; --n) SM_free_in_area(pool.area, pool.allocate());
}
