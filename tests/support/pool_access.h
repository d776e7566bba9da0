// tests/support/pool_access.h - the pools' free lists, for white-box tests:
// walking them, draining them so that allocations reach the storage
// manager, and trimming them back afterwards.
#pragma once

#include <array>
#include <cstring>
#include <vector>

#include "platform/storage_manager/storage_manager.h"
#include "storage/fixed_pool.h"
#include "storage/pools.h"

// The first 8 bytes of a free block: its link to the next free block. A free
// block holds no object, so the link is read as bytes.
inline void* link_of(const void* block) {
  void* link = nullptr;
  std::memcpy(&link, block, sizeof link);
  return link;
}

// The pool's free blocks, first to be handed out first.
inline std::vector<void*> free_blocks(const FIXED_POOL& pool) {
  std::vector<void*> blocks;
  for (void* block = pool.free_head; block != nullptr; block = link_of(block)) {
    blocks.push_back(block);
  }
  return blocks;
}

// Counted without collecting them: the random driver checks the books after
// every step.
inline int free_block_count(const FIXED_POOL& pool) {
  int count = 0;
  for (const void* block = pool.free_head; block != nullptr; block = link_of(block)) ++count;
  return count;
}

// The library's four pools, in the order they make their areas.
inline std::array<FIXED_POOL*, 4> all_pools() {
  return {&tag_list::storage::pools::header(), &tag_list::storage::pools::slot(),
          &tag_list::storage::pools::node(), &tag_list::storage::pools::index()};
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

struct ALL_POOLS_DRAINED {
  DRAINED_POOL header{tag_list::storage::pools::header()};
  DRAINED_POOL slot{tag_list::storage::pools::slot()};
  DRAINED_POOL node{tag_list::storage::pools::node()};
  DRAINED_POOL index{tag_list::storage::pools::index()};
};

// Gives the free blocks beyond the first `keep` back to the pool's area. A
// pool never shrinks by itself: what the lists took from the area while the
// pool was drained stays in it, so a test that drains it again and again
// trims it back each time, or the pool grows without bound.
inline void trim_pool(FIXED_POOL& pool, int keep) {
  for (int n = free_block_count(pool); n > keep; --n) SM_free_in_area(pool.area, pool.allocate());
}

// Free blocks per pool, in the order of all_pools().
using FREE_COUNTS = std::array<int, 4>;

inline FREE_COUNTS free_counts() {
  FREE_COUNTS counts{};
  for (std::size_t i = 0; i < counts.size(); ++i) counts[i] = free_block_count(*all_pools()[i]);
  return counts;
}

// Each pool back to no more free blocks than `keep` says.
inline void trim_pools(const FREE_COUNTS& keep) {
  for (std::size_t i = 0; i < keep.size(); ++i) trim_pool(*all_pools()[i], keep[i]);
}
