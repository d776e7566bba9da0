// storage/fixed_pool.h - a pool of fixed-size blocks over one storage area.
//
// Free blocks form a last-in, first-out list threaded through the blocks
// themselves: the first 8 bytes of a free block hold the next free block, or
// null. The pool keeps no record of blocks in use and never clears a block,
// so every user sets each field it reads. Blocks go back to the area only at
// teardown; until then a pool holds as many blocks as were ever in use at once.
#pragma once

#include <cstdint>

struct FIXED_POOL {
  int area;         // storage-manager area; 0 means the pool has none
  void* free_head;  // first free block, null when none
  int block_size;   // bytes in every block, at least one pointer

  // Makes the pool's area: SM_init_module, then SM_create_area.
  explicit FIXED_POOL(int block_size);
  // Hands the free blocks back one by one, then the area with the blocks
  // still in use. Does nothing when there is no area.
  ~FIXED_POOL();

  FIXED_POOL(const FIXED_POOL&) = delete;
  FIXED_POOL& operator=(const FIXED_POOL&) = delete;

  // The most recently released block, else a new one from the area; null
  // when the area has none.
  void* allocate();

  // pre: `block` came from this pool's allocate and is not already free.
  void release(void* block);
};

static_assert(sizeof(void*) == 8, "free-list links take the first 8 bytes of a block");
