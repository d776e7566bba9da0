// platform/storage_manager/mapping_cache.cpp - freed mappings kept for reuse.
//
// Entries sit in a fixed table, each on two lists threaded by index: every
// kept mapping from oldest to newest (for eviction), and those of one size
// from oldest to newest (for reuse, which takes the oldest of its size).
// An address map from size to that list's ends finds a size without a scan.

#include "platform/storage_manager/mapping_cache.h"

#include <cstdint>

#include "platform/storage_manager/address_map.h"
#include "platform/storage_manager/pages.h"
#include "platform/storage_manager/sm_poison.h"
#include "platform/storage_manager/spin_lock.h"

namespace sm_internal {
namespace {

constexpr int kNone = -1;

// Plain, so the table of entries needs no initialising at load: append()
// sets both links.
struct LINKS {
  int older;
  int newer;
};

struct KEPT {
  void* base;
  std::size_t bytes;
  std::uint64_t freed_at;  // the count of kept frees when it was kept
  std::size_t charged;     // its resident bytes when kept; 0 once released
  LINKS all;
  LINKS same_size;
};

struct ENDS {
  int oldest = kNone;
  int newest = kNone;
};

// Both list ends in one value of the address map: oldest + 1 above bit 32.
std::uint64_t pack(ENDS ends) {
  return (static_cast<std::uint64_t>(ends.oldest + 1) << 32) |
         static_cast<std::uint32_t>(ends.newest + 1);
}
ENDS unpack(std::uint64_t value) {
  return ENDS{static_cast<int>(value >> 32) - 1, static_cast<int>(value & 0xffffffffu) - 1};
}

SPIN_LOCK g_lock;
KEPT g_kept[kKeptMappings];
int g_free_slots[kKeptMappings];  // unused entries, as a stack
int g_n_free_slots = -1;          // -1 until first use
ENDS g_all;
ADDRESS_MAP g_by_size;  // size -> packed ENDS of that size's list
std::uint64_t g_frees = 0;
std::size_t g_resident = 0;
int g_count = 0;

void init_once() {
  if (g_n_free_slots >= 0) return;
  for (int i = 0; i < kKeptMappings; ++i) g_free_slots[i] = kKeptMappings - 1 - i;
  g_n_free_slots = kKeptMappings;
}

template <LINKS KEPT::*MEMBER>
void append(ENDS& ends, int i) {
  (g_kept[i].*MEMBER) = LINKS{ends.newest, kNone};
  if (ends.newest != kNone) (g_kept[ends.newest].*MEMBER).newer = i;
  ends.newest = i;
  if (ends.oldest == kNone) ends.oldest = i;
}

template <LINKS KEPT::*MEMBER>
void unlink(ENDS& ends, int i) {
  const LINKS links = g_kept[i].*MEMBER;
  (links.older != kNone ? (g_kept[links.older].*MEMBER).newer : ends.oldest) = links.newer;
  (links.newer != kNone ? (g_kept[links.newer].*MEMBER).older : ends.newest) = links.older;
}

// Takes entry `i` off both lists. pre: g_lock is held.
void remove(int i) {
  KEPT& kept = g_kept[i];
  unlink<&KEPT::all>(g_all, i);
  ADDRESS_MAP::ENTRY* entry = g_by_size.find(kept.bytes);
  ENDS same = unpack(entry->value);
  unlink<&KEPT::same_size>(same, i);
  if (same.oldest == kNone) {
    g_by_size.erase(kept.bytes);
  } else {
    entry->value = pack(same);
  }
  g_resident -= kept.charged;
  g_free_slots[g_n_free_slots++] = i;
  --g_count;
}

// Appends a mapping to both lists; false when the heap has no room for its
// size. pre: g_lock is held, and an entry is free.
bool add(void* base, std::size_t bytes, std::size_t charged) {
  ADDRESS_MAP::ENTRY* entry = g_by_size.find(bytes);
  if (entry == nullptr) {
    if (!g_by_size.insert(bytes, pack(ENDS{}))) return false;
    entry = g_by_size.find(bytes);
  }
  const int i = g_free_slots[--g_n_free_slots];
  g_kept[i] = KEPT{base, bytes, ++g_frees, charged, LINKS{}, LINKS{}};
  ENDS same = unpack(entry->value);
  append<&KEPT::same_size>(same, i);
  entry->value = pack(same);
  append<&KEPT::all>(g_all, i);
  g_resident += charged;
  ++g_count;
  return true;
}

}  // namespace

void* reuse_mapping(std::size_t bytes) {
  void* base = nullptr;
  bool resident = true;
  {
    GUARD guard(g_lock);
    const ADDRESS_MAP::ENTRY* entry = g_by_size.find(bytes);
    if (entry == nullptr) return nullptr;
    const int oldest = unpack(entry->value).oldest;
    if (g_frees - g_kept[oldest].freed_at < kQuarantine) return nullptr;
    base = g_kept[oldest].base;
    resident = g_kept[oldest].charged != 0;
    remove(oldest);
  }
  if (!resident && !commit_pages(base, bytes)) {
    unmap_pages(base, bytes);
    return nullptr;
  }
  SM_UNPOISON(base, bytes);
  return base;
}

// Whether `resident` more bytes fit the budget; a guess, checked again as
// the mapping goes in.
bool fits(std::size_t resident) {
  GUARD guard(g_lock);
  return g_resident + resident <= kResidentBytes;
}

void keep_mapping(void* base, std::size_t bytes) {
  // Asked before poisoning, since only the pages the block touched count.
  std::size_t resident = resident_bytes(base, bytes);
  SM_POISON(base, bytes);
  // Pages are released before the mapping goes in: once in, another thread
  // may take it.
  if (!fits(resident)) {
    release_pages(base, bytes);
    resident = 0;
  }
  void* evicted = nullptr;
  std::size_t evicted_bytes = 0;
  bool kept = false;
  {
    GUARD guard(g_lock);
    init_once();
    if (g_n_free_slots == 0) {
      evicted = g_kept[g_all.oldest].base;
      evicted_bytes = g_kept[g_all.oldest].bytes;
      remove(g_all.oldest);
    }
    kept = add(base, bytes, resident);
  }
  if (!kept) unmap_pages(base, bytes);
  if (evicted != nullptr) unmap_pages(evicted, evicted_bytes);
}

void release_kept_pages() {
  GUARD guard(g_lock);
  // Every area freed asks; with nothing charged there is nothing to walk.
  if (g_resident == 0) return;
  for (int i = g_all.oldest; i != kNone; i = g_kept[i].all.newer) {
    if (g_kept[i].charged == 0) continue;
    release_pages(g_kept[i].base, g_kept[i].bytes);
    g_kept[i].charged = 0;
  }
  g_resident = 0;
}

int kept_mapping_count() {
  GUARD guard(g_lock);
  return g_count;
}

}  // namespace sm_internal
