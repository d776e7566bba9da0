// tag_list/virtual_list.cpp - the header's operations: storing, searching,
// walking and releasing slots.

#include "tag_list/virtual_list.h"

#include <cstdlib>
#include <functional>
#include <new>

#if defined(__SSE2__) && defined(__GNUC__)
#  include <emmintrin.h>
#endif

#include "base/check.h"
#include "base/result_codes.h"
#include "hash_index/bucket_table.h"
#include "platform/storage_manager/storage_manager.h"
#include "storage/kernel_binding.h"
#include "storage/pools.h"

namespace pools = tag_list::storage::pools;
namespace result = tag_list::base::result;

VIRTUAL_LIST::VIRTUAL_LIST()
    : high_index(-1),
      cursor(-1),
      capacity(kPooledSlots),
      n_valid(0),
      slots(static_cast<int*>(pools::slot().allocate())),
      index(nullptr),
      method(AM_POOL),
      free_fn(nullptr),
      free_data(nullptr) {}

void* VIRTUAL_LIST::operator new(std::size_t) noexcept { return pools::header().allocate(); }

void VIRTUAL_LIST::operator delete(void* block) noexcept {
  if (block != nullptr) pools::header().release(block);
}

namespace {

// The first of slots[0..n) that holds `tag`, or -1. With SSE2, four slots
// at a time: a pooled array takes at most eight steps, and a miss costs no
// mispredicted branch per slot. Nothing past slots[n - 1] is read, since an
// adopted array may end there.
int first_holding(const int* slots, int n, int tag) {
  int p = 0;
#if defined(__SSE2__) && defined(__GNUC__)
  const __m128i wanted = _mm_set1_epi32(tag);
  for (; p + 4 <= n; p += 4) {
    const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(slots + p));
    const int hits = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(four, wanted)));
    if (hits != 0) return p + __builtin_ctz(static_cast<unsigned int>(hits));
  }
#endif
  for (; p < n; ++p) {
    if (slots[p] == tag) return p;
  }
  return -1;
}

}  // namespace

int VIRTUAL_LIST::linear_search(int tag) const {
  // Larger arrays must be searched through an index.
  if (capacity > kPooledSlots) return result::kNoIndex;
  const int p = first_holding(slots, high_index + 1, tag);
  return p >= 0 ? p : result::kNotFound;
}

int VIRTUAL_LIST::store(int tag) {
  TAG_LIST_ASSERT(high_index + 1 < capacity, "room for one more slot is made before a store");
  const int p = high_index + 1;
  slots[p] = tag;
  ++n_valid;
  high_index = p;
  return p;
}

// Makes sure slot high_index + 1 exists: 1, or -6.
int VIRTUAL_LIST::make_room_for_one() {
  if (high_index + 1 < capacity) return result::kDone;
  return Grow(kGrowthStep) == result::kDone ? result::kDone : result::kNoRoom;
}

void VIRTUAL_LIST::drop_index() {
  delete index;
  index = nullptr;
}

int VIRTUAL_LIST::find(int tag) {
  TAG_LIST_ASSERT(tag != 0, "the handle refuses the null tag before the header sees it");
  return index != nullptr ? index->lookup(tag, -1) : linear_search(tag);
}

int VIRTUAL_LIST::add(int tag) {
  TAG_LIST_ASSERT(tag != 0, "the handle refuses the null tag before the header sees it");
  if (slots == nullptr) return result::kNoSlots;
  // A full list grows only for a tag it lacks. One that cannot search (-4:
  // it lost its index) grows first, as growth builds the index again.
  if (high_index + 1 >= capacity) {
    const int held = find(tag);
    if (held >= 0) return held;
  }
  if (make_room_for_one() != result::kDone) return result::kNoRoom;
  // With an index, one lookup both searches and records the new pair.
  const int found = index != nullptr ? index->lookup(tag, high_index + 1) : linear_search(tag);
  if (found != result::kNotFound) return found;
  return store(tag);
}

int VIRTUAL_LIST::add_no_check(int tag) {
  TAG_LIST_ASSERT(tag != 0, "the handle refuses the null tag before the header sees it");
  if (slots == nullptr) return result::kNoSlots;
  if (make_room_for_one() != result::kDone) return result::kNoRoom;
  if (index != nullptr) {
    const int inserted = index->insert(tag, high_index + 1);
    if (inserted != result::kDone) return inserted;
  }
  return store(tag);
}

int VIRTUAL_LIST::remove(int tag) {
  TAG_LIST_ASSERT(tag != 0, "the handle refuses the null tag before the header sees it");
  if (slots == nullptr) return result::kNotFound;
  const int p = index != nullptr ? index->erase(tag) : linear_search(tag);
  if (p < 0) return p;
  slots[p] = 0;
  --n_valid;
  return p;
}

int VIRTUAL_LIST::next() {
  const int first = cursor + 1;
  if (slots != nullptr && first >= 0) {
    for (int p = first; p <= high_index; ++p) {
      if (slots[p] != 0) {
        cursor = p;
        return slots[p];
      }
    }
  }
  cursor = high_index;
  return 0;
}

bool VIRTUAL_LIST::releases_slots() const {
  switch (method) {
    case AM_PERSISTENT:
    case AM_NEW:
    case AM_MALLOC:
    case AM_KERNEL:
    case AM_POOL: return true;
    case AM_CALLBACK: return free_fn != nullptr;
    default: return false;  // AM_CALLER, and methods without a release
  }
}

bool VIRTUAL_LIST::in_slots(const int* p) const {
  const std::less<const int*> before;  // defined for pointers into unrelated arrays
  return slots != nullptr && !before(p, slots) && before(p, slots + capacity);
}

void VIRTUAL_LIST::release_slots() {
  TAG_LIST_ASSERT(slots != nullptr && releases_slots(), "only an array the list releases");
  switch (method) {
    case AM_PERSISTENT: SM_free(slots); break;
    case AM_NEW: ::operator delete(slots); break;
    case AM_MALLOC: std::free(slots); break;
    case AM_KERNEL: tag_list::storage::kernel_memory_free(slots); break;
    case AM_POOL: pools::slot().release(slots); break;
    case AM_CALLBACK: free_fn(slots, free_data); break;
    default: break;
  }
}

void VIRTUAL_LIST::FreeBuffer(FREE_MODE mode) {
  if (slots != nullptr && releases_slots()) {
    release_slots();
    slots = nullptr;
  }
  if (mode == FREE_MODE::growth || index == nullptr) return;
  // The index described the released array; the list starts over empty.
  high_index = -1;
  cursor = -1;
  n_valid = 0;
  if (mode == FREE_MODE::purge) {
    drop_index();
  } else {
    index->clear();
  }
}
