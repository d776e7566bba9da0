// platform/storage_manager/mapping_cache.cpp - freed mappings kept for reuse.
//
// Entries sit in a fixed table, threaded by index on lists from oldest to
// newest: every kept mapping (for eviction), those of one size (for reuse,
// which takes the oldest of its size), and those whose pages were not
// counted yet. An address map from size to that list's ends finds a size
// without a scan.
//
// Counting a mapping's resident pages is a system call that walks its page
// table, as costly as the rest of a free and reuse together, so a mapping
// is charged its whole length at first; the pages are counted only when
// that upper bound no longer fits the budget, and then first those of the
// mappings charged so.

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
  std::uint64_t freed_at;  // the count of kept frees when it was kept; 0 once taken
  std::size_t charged;     // its length, or once counted its resident bytes;
                           // 0 once released
  bool counted;            // charged is what its pages hold, not its length
  LINKS all;
  LINKS same_size;
  LINKS uncounted;         // threaded while !counted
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
ENDS g_uncounted;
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
  if (!kept.counted) unlink<&KEPT::uncounted>(g_uncounted, i);
  ADDRESS_MAP::ENTRY* entry = g_by_size.find(kept.bytes);
  ENDS same = unpack(entry->value);
  unlink<&KEPT::same_size>(same, i);
  if (same.oldest == kNone) {
    g_by_size.erase(kept.bytes);
  } else {
    entry->value = pack(same);
  }
  g_resident -= kept.charged;
  kept.counted = true;
  kept.freed_at = 0;  // no kept mapping's: a count taken before matches no more
  g_free_slots[g_n_free_slots++] = i;
  --g_count;
}

// Sets what an entry is charged. pre: g_lock is held.
void charge(int i, std::size_t bytes, bool counted) {
  KEPT& kept = g_kept[i];
  g_resident = g_resident - kept.charged + bytes;
  kept.charged = bytes;
  if (counted && !kept.counted) unlink<&KEPT::uncounted>(g_uncounted, i);
  if (!counted && kept.counted) append<&KEPT::uncounted>(g_uncounted, i);
  kept.counted = counted;
}

// Appends a mapping to the lists; false when the heap has no room for its
// size. pre: g_lock is held, and an entry is free.
bool add(void* base, std::size_t bytes, std::size_t charged, bool counted) {
  ADDRESS_MAP::ENTRY* entry = g_by_size.find(bytes);
  if (entry == nullptr) {
    if (!g_by_size.insert(bytes, pack(ENDS{}))) return false;
    entry = g_by_size.find(bytes);
  }
  const int i = g_free_slots[--g_n_free_slots];
  g_kept[i] = KEPT{base, bytes, ++g_frees, 0, true, LINKS{}, LINKS{}, LINKS{}};
  ENDS same = unpack(entry->value);
  append<&KEPT::same_size>(same, i);
  entry->value = pack(same);
  append<&KEPT::all>(g_all, i);
  charge(i, charged, counted);
  ++g_count;
  return true;
}

// Whether `resident` more bytes fit the budget now. A guess: threads keeping
// mappings at the same moment may each be told yes, and overrun the budget
// by what they keep together.
bool fits(std::size_t resident) {
  GUARD guard(g_lock);
  return g_resident + resident <= kResidentBytes;
}

// True when `wanted` more bytes fit the budget, after replacing, where they
// do not, the charge of the oldest mappings charged their length by the
// bytes their pages hold. Pages are counted outside the lock, a few mappings
// at a time; a mapping taken meanwhile (its freed_at no longer matches)
// keeps no count. As fits, a guess.
bool fits_after_counting_pages(std::size_t wanted) {
  constexpr int kBatch = 16;
  struct TAKEN {
    int i;
    void* base;
    std::size_t bytes;
    std::uint64_t freed_at;
    std::size_t resident;
  };
  for (;;) {
    TAKEN taken[kBatch];
    int n = 0;
    {
      GUARD guard(g_lock);
      if (g_resident + wanted <= kResidentBytes) return true;
      for (int i = g_uncounted.oldest; i != kNone && n < kBatch; i = g_kept[i].uncounted.newer) {
        taken[n++] = TAKEN{i, g_kept[i].base, g_kept[i].bytes, g_kept[i].freed_at, 0};
      }
    }
    if (n == 0) return false;
    for (int k = 0; k < n; ++k) taken[k].resident = resident_bytes(taken[k].base, taken[k].bytes);
    GUARD guard(g_lock);
    for (int k = 0; k < n; ++k) {
      const KEPT& kept = g_kept[taken[k].i];
      if (kept.freed_at == taken[k].freed_at && !kept.counted) {
        charge(taken[k].i, taken[k].resident, true);
      }
    }
  }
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

void keep_mapping(void* base, std::size_t bytes) {
  SM_POISON(base, bytes);
  // Charged its length while that fits; else counted, after the mappings
  // charged so. Pages are released before the mapping goes in: once in,
  // another thread may take it.
  std::size_t charged = bytes;
  bool counted = false;
  if (!fits_after_counting_pages(bytes)) {
    charged = resident_bytes(base, bytes);
    counted = true;
    if (!fits(charged)) {
      release_pages(base, bytes);
      charged = 0;
    }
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
    kept = add(base, bytes, charged, counted);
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
    charge(i, 0, true);
  }
}

int kept_mapping_count() {
  GUARD guard(g_lock);
  return g_count;
}

}  // namespace sm_internal
