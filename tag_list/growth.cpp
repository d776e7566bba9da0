// tag_list/growth.cpp - growth into persistent storage, the index that comes
// with it, and the bulk adds.
//
// A list leaves its pooled 32 slots for a persistent block of 65,536 slots,
// and each further growth by a single add takes 65,536 more; a bulk append
// asks for what it needs. The old array is copied whole, so every position
// survives. The first growth also builds the index, which from then on is
// kept up to date by every store and removal instead of being rebuilt.
//
// Counts are checked before any arithmetic that could overflow: growth asks
// for at most kMaxSlots slots, because SM_length answers a block's length in
// bytes as a signed 32-bit value. An adopted array may hold more, up to its
// own capacity.

#include <cstdint>
#include <cstring>

#include "base/result_codes.h"
#include "hash_index/bucket_table.h"
#include "platform/storage_manager/storage_manager.h"
#include "tag_list/scratch.h"
#include "tag_list/virtual_list.h"

namespace result = tag_list::base::result;

namespace {

// Slots the next growth asks for: at least one growth step, and on top of
// the current capacity when that already covers the wish.
long long growth_target(int capacity, int wanted) {
  long long target = wanted < VIRTUAL_LIST::kGrowthStep ? VIRTUAL_LIST::kGrowthStep : wanted;
  if (capacity >= target) target += capacity;
  return target;
}

}  // namespace

int VIRTUAL_LIST::Grow(int wanted) {
  const long long target = growth_target(capacity, wanted);
  if (slots == nullptr) return result::kNoSlots;
  if (target > kMaxSlots) return result::kNoRoom;
  const int moved = move_to_persistent_block(static_cast<int>(target));
  if (moved != result::kDone) return moved;
  return index != nullptr ? result::kDone : build_index();
}

int VIRTUAL_LIST::move_to_persistent_block(int slot_count) {
  void* block = SM_alloc_persistent(static_cast<std::uint64_t>(slot_count) * sizeof(int));
  if (block == nullptr) return result::kNoBlock;
  // Every whole slot of what the storage manager hands out is used.
  const int new_capacity = SM_length(block) / static_cast<int>(sizeof(int));
  SM_validate(block);
  if (new_capacity < slot_count) {  // a short block would be overrun by the copy
    SM_free(block);
    return result::kNoBlock;
  }
  std::memcpy(block, slots, static_cast<std::size_t>(capacity) * sizeof(int));
  FreeBuffer(FREE_MODE::growth);
  capacity = new_capacity;
  slots = static_cast<int*>(block);
  method = AM_PERSISTENT;
  return result::kDone;
}

int VIRTUAL_LIST::build_index() {
  index = new HASH;
  return index != nullptr ? fill_index() : result::kNoIndex;
}

int VIRTUAL_LIST::fill_index() {
  HASH_FILL fill(*index);
  for (int p = 0; p <= high_index; ++p) {
    if (slots[p] == 0) continue;
    const int inserted = fill.insert(slots[p], p);
    if (inserted != result::kDone) {
      drop_index();
      return inserted;
    }
  }
  return result::kDone;
}

int VIRTUAL_LIST::bulk_append(const int* values, int n) {
  if (values == nullptr || n < 1) return result::kOutOfRange;
  if (slots == nullptr) return result::kNoSlots;
  // Values read from this list's own array would be released by growth, and
  // could overlap the slots being written: append a copy instead.
  if (in_slots(values)) {
    SCRATCH copy(n);
    if (copy.data() == nullptr) return result::kNoRoom;
    std::memcpy(copy.data(), values, static_cast<std::size_t>(n) * sizeof(int));
    return bulk_append(copy.data(), n);
  }

  // The slot limit bounds growth only: an adopted array may have room past it.
  const long long need = static_cast<long long>(high_index) + n + 1;
  if (need >= capacity && (need > kMaxSlots || Grow(static_cast<int>(need)) != result::kDone))
    return result::kNoRoom;
  const int indexed = index != nullptr ? index_appended(values, n) : 1;
  store_appended(values, n);
  return indexed;
}

int VIRTUAL_LIST::index_appended(const int* values, int n) {
  HASH_FILL fill(*index);
  int position = high_index + 1;
  for (int i = 0; i < n; ++i) {
    if (values[i] == 0) continue;
    const int inserted = fill.insert(values[i], position++);
    if (inserted != result::kDone) {
      drop_index();
      return inserted;
    }
  }
  return result::kDone;
}

void VIRTUAL_LIST::store_appended(const int* values, int n) {
  int position = high_index + 1;
  for (int i = 0; i < n; ++i) {
    if (values[i] != 0) slots[position++] = values[i];
  }
  n_valid += position - (high_index + 1);
  high_index = position - 1;
}

int VIRTUAL_LIST::bulk_add_checked(const int* values, int n) {
  if (values == nullptr || n < 1) return result::kOutOfRange;
  SCRATCH absent(n);
  if (absent.data() == nullptr) return result::kNoRoom;

  int n_absent = 0;
  for (int i = 0; i < n; ++i) {
    const int v = values[i];
    if (v == 0) continue;
    const int found = find(v);
    if (found == result::kNotFound) {
      absent.data()[n_absent++] = v;
    } else if (found < 0) {
      return found;
    }
  }
  return n_absent == 0 ? result::kDone : bulk_append(absent.data(), n_absent);
}
