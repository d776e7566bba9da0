// platform/storage_manager/persistent.cpp - persistent blocks.
//
// A small persistent block comes from the C heap; a large one is mapped from
// the system, so pages a list never touches never become resident, and it
// starts on a page boundary. Every live block, of either kind, is an entry
// in one registry (address, usable length), so a block is known by looking
// it up and never by reading memory that may have been freed: freeing a
// block twice, even from two threads at once, is caught as long as its
// address serves no new block. Freed mappings wait in the kept-mapping cache
// (mapping_cache.h) before they serve again, so a stale free of one is
// caught for longer.

#include "platform/storage_manager/persistent.h"

#include <cstdlib>

#include "platform/storage_manager/address_map.h"
#include "platform/storage_manager/mapping_cache.h"
#include "platform/storage_manager/pages.h"
#include "platform/storage_manager/sm_base.h"
#include "platform/storage_manager/spin_lock.h"

namespace sm_internal {
namespace {

constexpr std::size_t kLargePersistent = 32 * 1024;  // from here on, mapped pages
constexpr const char* kNotLive = "not a live persistent block (freed twice, or never given out)";

// A heap block sits 16 bytes into its allocation, or 32 where 16 would start
// a page, so that its address never starts a page: the address alone tells
// the two kinds apart. Its registry value is its usable length, a multiple
// of 16, with kShifted in bit 0 when it sits 32 bytes in; a mapped block's
// is its length in whole pages.
constexpr std::size_t kHeapOffset = 16;
constexpr std::uint64_t kShifted = 1;

SPIN_LOCK g_registry_lock;
ADDRESS_MAP g_registry;  // live persistent blocks -> registry value

bool looks_mapped(const void* block) {
  return (reinterpret_cast<std::uintptr_t>(block) & (kPageBytes - 1)) == 0;
}

std::uint64_t usable_of(std::uint64_t value) { return value & ~kShifted; }

bool register_block(void* block, std::uint64_t value) {
  GUARD guard(g_registry_lock);
  return g_registry.insert(reinterpret_cast<std::uintptr_t>(block), value);
}

// Looks the block up and unregisters it in one hold of the lock, so of two
// threads freeing it at once, the second is told it is no live block.
std::uint64_t unregister_block(void* block) {
  const auto address = reinterpret_cast<std::uintptr_t>(block);
  GUARD guard(g_registry_lock);
  const ADDRESS_MAP::ENTRY* entry = g_registry.find(address);
  if (entry == nullptr) misuse("SM_free", kNotLive, block, 0);
  const std::uint64_t value = entry->value;
  g_registry.erase(address);
  return value;
}

void* alloc_mapped(std::uint64_t size) {
  const auto usable = static_cast<std::size_t>(round_up(size, kPageBytes));
  void* block = reuse_mapping(usable);
  if (block == nullptr) block = map_pages(usable, false);
  if (block == nullptr) return nullptr;
  if (!register_block(block, usable)) {
    unmap_pages(block, usable);
    return nullptr;
  }
  return block;
}

void* alloc_from_heap(std::uint64_t size) {
  const std::uint64_t usable = round_up(size == 0 ? 1 : size, 16);
  auto* raw = static_cast<unsigned char*>(
      std::malloc(static_cast<std::size_t>(usable + 2 * kHeapOffset)));
  if (raw == nullptr) return nullptr;
  std::uint64_t shifted = 0;
  unsigned char* block = raw + kHeapOffset;
  if (looks_mapped(block)) {
    block += kHeapOffset;
    shifted = kShifted;
  }
  if (!register_block(block, usable | shifted)) {
    std::free(raw);
    return nullptr;
  }
  return block;
}

void free_from_heap(void* block, std::uint64_t value) {
  const std::size_t offset = (value & kShifted) != 0 ? 2 * kHeapOffset : kHeapOffset;
  std::free(static_cast<unsigned char*>(block) - offset);
}

}  // namespace

void* alloc_persistent(std::uint64_t size) {
  return size < kLargePersistent ? alloc_from_heap(size) : alloc_mapped(size);
}

std::int64_t usable_length(const void* block) {
  GUARD guard(g_registry_lock);
  const ADDRESS_MAP::ENTRY* entry = g_registry.find(reinterpret_cast<std::uintptr_t>(block));
  return entry != nullptr ? static_cast<std::int64_t>(usable_of(entry->value)) : -1;
}

std::uint64_t live_length(const void* block, const char* call) {
  const std::int64_t usable = usable_length(block);
  if (usable < 0) misuse(call, kNotLive, block, 0);
  return static_cast<std::uint64_t>(usable);
}

void free_persistent(void* block) {
  const std::uint64_t value = unregister_block(block);
  if (looks_mapped(block)) {
    keep_mapping(block, static_cast<std::size_t>(value));
  } else {
    free_from_heap(block, value);
  }
}

int live_persistent_blocks() {
  GUARD guard(g_registry_lock);
  return static_cast<int>(g_registry.size());
}

}  // namespace sm_internal
