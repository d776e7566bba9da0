// tag_list/set_buffer.cpp - adopting an array that the caller filled.
//
// The array becomes the slot array as it stands, without a copy, and is
// released later by the rule the caller names. The list's previous array is
// released first by its own rule. An array of more than 32 slots gets an
// index (or keeps the list's existing one, emptied), filled in one pass.

#include "base/result_codes.h"
#include "hash_index/bucket_table.h"
#include "tag_list/virtual_list.h"

namespace result = tag_list::base::result;

namespace {

int count_non_zero(const int* values, int n) {
  int count = 0;
  for (int i = 0; i < n; ++i) count += values[i] != 0;
  return count;
}

bool valid_adoption(unsigned int method, const int* array, int n, int capacity,
                    RELEASE_FN release) {
  if (n <= 0) return false;
  if (capacity != 0 && n > capacity) return false;
  if (array == nullptr) return false;
  if (method == AM_POOL) return false;  // pooled arrays belong to headers
  if (method == AM_CALLBACK && release == nullptr) return false;
  return true;
}

}  // namespace

int VIRTUAL_LIST::adopt(unsigned int new_method, int*& array, int n, int new_capacity,
                        RELEASE_FN release, void* release_data) {
  if (!valid_adoption(new_method, array, n, new_capacity, release)) return result::kOutOfRange;
  // Releasing the current array would free the one being adopted.
  if (releases_slots() && in_slots(array)) return result::kOutOfRange;

  FreeBuffer(FREE_MODE::set_buffer);
  n_valid = 0;
  high_index = n - 1;
  capacity = new_capacity != 0 ? new_capacity : n;
  method = new_method;
  free_fn = release;
  free_data = release_data;
  slots = array;
  if (new_method != AM_CALLER) array = nullptr;

  if (index == nullptr && capacity > kPooledSlots) index = new HASH;
  const int filled = index != nullptr ? fill_index() : 1;
  n_valid = count_non_zero(slots, n);
  return filled;
}
