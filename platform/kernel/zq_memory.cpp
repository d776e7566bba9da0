// platform/kernel/zq_memory.cpp - the kernel library's memory: the C heap,
// with every live block in a registry, so that a double or foreign free is
// told by looking the block up, never by reading memory that may have been
// freed. Of two threads freeing a block at once, the second is told.

#include "platform/kernel/zq_control.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/storage_manager/address_map.h"
#include "platform/storage_manager/spin_lock.h"

namespace {

using sm_internal::ADDRESS_MAP;
using sm_internal::GUARD;
using sm_internal::SPIN_LOCK;

// Constant-initialised and trivially destroyed, so a block freed by another
// module's static destructor still finds it.
SPIN_LOCK g_registry_lock;
ADDRESS_MAP g_registry;  // live blocks -> their size

std::uintptr_t key_of(const void* block) { return reinterpret_cast<std::uintptr_t>(block); }

}  // namespace

extern "C" {

void* ZQ_MEMORY_alloc(std::size_t bytes) {
  if (bytes > SIZE_MAX / 2) return nullptr;
  // malloc's blocks are 16-aligned on the 64-bit systems this builds for.
  void* block = std::malloc(bytes == 0 ? 1 : bytes);
  if (block == nullptr) return nullptr;
  bool registered = false;
  {
    GUARD guard(g_registry_lock);
    registered = g_registry.insert(key_of(block), bytes);
  }
  if (!registered) {
    std::free(block);
    return nullptr;
  }
  return block;
}

int ZQ_MEMORY_free(void* block) {
  if (block == nullptr) return 0;
  bool was_live = false;
  {
    GUARD guard(g_registry_lock);
    was_live = g_registry.erase(key_of(block));
  }
  if (!was_live) {
    std::fprintf(stderr, "kernel library: ZQ_MEMORY_free of %p, which is not a live block\n",
                 block);
    return -1;
  }
  std::free(block);
  return 0;
}

int ZQ_MEMORY_live_blocks(void) {
  GUARD guard(g_registry_lock);
  return static_cast<int>(g_registry.size());
}

}  // extern "C"
