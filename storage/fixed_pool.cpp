// storage/fixed_pool.cpp - the fixed-size block pool.

#include "storage/fixed_pool.h"

#include <cstring>

#include "base/check.h"
#include "base/prefetch.h"
#include "platform/storage_manager/storage_manager.h"

// GCC tells of AddressSanitizer by __SANITIZE_ADDRESS__, clang only through
// __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#  define POOL_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#  if __has_feature(address_sanitizer)
#    define POOL_ADDRESS_SANITIZER 1
#  endif
#endif

#if defined(POOL_ADDRESS_SANITIZER)
#  include <sanitizer/asan_interface.h>
#  define POOL_POISON(block, size) ASAN_POISON_MEMORY_REGION(block, size)
#  define POOL_UNPOISON(block, size) ASAN_UNPOISON_MEMORY_REGION(block, size)
#else
#  define POOL_POISON(block, size) ((void)(block), (void)(size))
#  define POOL_UNPOISON(block, size) ((void)(block), (void)(size))
#endif

namespace {

constexpr std::size_t kLinkSize = sizeof(void*);

// The link is read and written with memcpy: a block holds no object while
// it is free, so there is no pointer object to load or store through.
void* read_link(const void* block) {
  void* next = nullptr;
  std::memcpy(&next, block, kLinkSize);
  return next;
}

void write_link(void* block, void* next) { std::memcpy(block, &next, kLinkSize); }

}  // namespace

FIXED_POOL::FIXED_POOL(int size) : area(0), free_head(nullptr), block_size(size) {
  SM_init_module();
  area = SM_create_area("VEVI Heap", 0);
}

FIXED_POOL::~FIXED_POOL() {
  if (area == 0) return;
  while (free_head != nullptr) {
    void* block = free_head;
    POOL_UNPOISON(block, static_cast<std::size_t>(block_size));
    free_head = read_link(block);
    SM_free_in_area(area, block);
  }
  SM_free_area(area);
}

void* FIXED_POOL::allocate() {
  if (free_head == nullptr) {
    return SM_alloc_in_area(area, static_cast<std::uint64_t>(block_size));
  }
  void* block = free_head;
  POOL_UNPOISON(block, static_cast<std::size_t>(block_size));
  free_head = read_link(block);
  // Free blocks are rarely in the cache, and the next allocation starts by
  // reading the link in the new head: ask for it now.
  tag_list::base::prefetch(free_head);
  return block;
}

void FIXED_POOL::release(void* block) {
  // Catches a block released twice in a row; an older double release would
  // need a walk of the free list.
  TAG_LIST_ASSERT(block != nullptr && block != free_head, "a block in use, released once");
  write_link(block, free_head);
  free_head = block;
  // Only the link stays readable: a use after release is reported at once.
  POOL_POISON(static_cast<char*>(block) + kLinkSize,
              static_cast<std::size_t>(block_size) - kLinkSize);
}
