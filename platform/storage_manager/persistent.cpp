// platform/storage_manager/persistent.cpp - persistent blocks.
//
// A small persistent block comes from the C heap with a 16-byte header in
// front (usable length, check word). A large one is mapped from the system,
// so pages a list never touches never become resident; it starts on a page
// boundary, and its header is its entry in a registry of mapped blocks
// (address, usable length), so the block keeps whole pages to itself and
// freeing it twice is caught even after its pages are gone. Freed mappings
// wait in the kept-mapping cache (mapping_cache.h) before they serve again.

#include "platform/storage_manager/persistent.h"

#include <atomic>
#include <cstdlib>

#include "platform/storage_manager/address_map.h"
#include "platform/storage_manager/mapping_cache.h"
#include "platform/storage_manager/pages.h"
#include "platform/storage_manager/sm_base.h"
#include "platform/storage_manager/spin_lock.h"

namespace sm_internal {
namespace {

constexpr std::uint64_t kPersistentMagic = 0x534d2d5045525354ULL;
constexpr std::size_t kLargePersistent = 32 * 1024;  // from here on, mapped pages
constexpr const char* kNotLive = "not a live persistent block (freed twice, or never given out)";

// Just before the caller's bytes of a heap block.
struct PERSISTENT_HEADER {
  // The usable length, a multiple of 16, with kShifted in bit 0 when the
  // block sits 16 bytes further on than its allocation.
  std::uint64_t length_word;
  std::uint64_t check;  // kPersistentMagic ^ the block's address ^ length_word

  static constexpr std::uint64_t kShifted = 1;

  std::uint64_t usable() const { return length_word & ~kShifted; }
  bool shifted() const { return (length_word & kShifted) != 0; }
};
static_assert(sizeof(PERSISTENT_HEADER) == 16, "keeps the caller's bytes 16-aligned");

SPIN_LOCK g_mapped_lock;
ADDRESS_MAP g_mapped;  // live mapped blocks and their usable lengths
std::atomic<int> g_persistent_live{0};

PERSISTENT_HEADER* header_of(const void* block) {
  auto* bytes = static_cast<const unsigned char*>(block) - sizeof(PERSISTENT_HEADER);
  return reinterpret_cast<PERSISTENT_HEADER*>(const_cast<unsigned char*>(bytes));
}

// Of an address, not a pointer: nothing is read through it.
std::uint64_t check_word(std::uintptr_t block, std::uint64_t length_word) {
  return kPersistentMagic ^ block ^ length_word;
}

// Mapped blocks start on a page boundary and heap blocks never do, so the
// address alone says where to look for a block's length.
bool looks_mapped(const void* block) {
  return (reinterpret_cast<std::uintptr_t>(block) & (kPageBytes - 1)) == 0;
}

void* alloc_mapped(std::uint64_t size) {
  const auto usable = static_cast<std::size_t>(round_up(size, kPageBytes));
  void* block = reuse_mapping(usable);
  if (block == nullptr) block = map_pages(usable, false);
  if (block == nullptr) return nullptr;
  bool registered = false;
  {
    GUARD guard(g_mapped_lock);
    registered = g_mapped.insert(reinterpret_cast<std::uintptr_t>(block), usable);
  }
  if (!registered) {
    unmap_pages(block, usable);
    return nullptr;
  }
  g_persistent_live.fetch_add(1, std::memory_order_relaxed);
  return block;
}

void* alloc_from_heap(std::uint64_t size) {
  const std::uint64_t usable = round_up(size == 0 ? 1 : size, 16);
  auto* raw = static_cast<unsigned char*>(
      std::malloc(static_cast<std::size_t>(usable + 2 * sizeof(PERSISTENT_HEADER))));
  if (raw == nullptr) return nullptr;
  std::uint64_t shifted = 0;
  unsigned char* block = raw + sizeof(PERSISTENT_HEADER);
  if (looks_mapped(block)) {
    block += sizeof(PERSISTENT_HEADER);
    shifted = PERSISTENT_HEADER::kShifted;
  }
  PERSISTENT_HEADER* header = header_of(block);
  header->length_word = usable | shifted;
  header->check = check_word(reinterpret_cast<std::uintptr_t>(block), header->length_word);
  g_persistent_live.fetch_add(1, std::memory_order_relaxed);
  return block;
}

// Looks the block up and unregisters it in one hold of the lock, so of two
// threads freeing it at once, the second is told it is no live block.
void free_mapped(void* block) {
  const auto address = reinterpret_cast<std::uintptr_t>(block);
  std::size_t usable = 0;
  {
    GUARD guard(g_mapped_lock);
    const ADDRESS_MAP::ENTRY* entry = g_mapped.find(address);
    if (entry == nullptr) misuse("SM_free", kNotLive, block, 0);
    usable = static_cast<std::size_t>(entry->value);
    g_mapped.erase(address);
  }
  keep_mapping(block, usable);
}

// Clears the check word as it tests it: of two threads freeing the block at
// once, only one frees it (the other reads a header that may already be
// freed memory, so this narrows the harm rather than promising a message).
void free_from_heap(void* block) {
  PERSISTENT_HEADER* header = header_of(block);
  std::uint64_t expected = check_word(reinterpret_cast<std::uintptr_t>(block), header->length_word);
  if (!__atomic_compare_exchange_n(&header->check, &expected, 0, false, __ATOMIC_ACQ_REL,
                                   __ATOMIC_RELAXED)) {
    misuse("SM_free", kNotLive, block, 0);
  }
  const std::size_t shift = header->shifted() ? sizeof(PERSISTENT_HEADER) : 0;
  std::free(reinterpret_cast<unsigned char*>(header) - shift);
}

}  // namespace

void* alloc_persistent(std::uint64_t size) {
  return size < kLargePersistent ? alloc_from_heap(size) : alloc_mapped(size);
}

std::int64_t usable_length(const void* block) {
  if (looks_mapped(block)) {
    GUARD guard(g_mapped_lock);
    const ADDRESS_MAP::ENTRY* entry = g_mapped.find(reinterpret_cast<std::uintptr_t>(block));
    return entry != nullptr ? static_cast<std::int64_t>(entry->value) : -1;
  }
  const PERSISTENT_HEADER* header = header_of(block);
  if (header->check != check_word(reinterpret_cast<std::uintptr_t>(block), header->length_word))
    return -1;
  return static_cast<std::int64_t>(header->usable());
}

std::uint64_t live_length(const void* block, const char* call) {
  const std::int64_t usable = usable_length(block);
  if (usable < 0) misuse(call, kNotLive, block, 0);
  return static_cast<std::uint64_t>(usable);
}

void free_persistent(void* block) {
  if (looks_mapped(block)) {
    free_mapped(block);
  } else {
    free_from_heap(block);
  }
  g_persistent_live.fetch_sub(1, std::memory_order_relaxed);
}

int live_persistent_blocks() { return g_persistent_live.load(std::memory_order_relaxed); }

}  // namespace sm_internal
