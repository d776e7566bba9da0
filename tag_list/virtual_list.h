// tag_list/virtual_list.h - the header record behind every TAG_LIST.
//
// Layout, one 56-byte block of the header pool:
//
//   high_index  4   highest slot in use, -1 before the first store
//   cursor      4   slot last returned by next or operator[], -1 before all
//   capacity    4   slots in the array
//   n_valid     4   non-zero slots among 0..high_index
//   slots       8   the slot array, null when none
//   index       8   hash index, null while the list has none
//   method      4   AllocationMethod that releases slots (+4 padding)
//   free_fn     8   release callback of AM_CALLBACK
//   free_data   8   its second argument
//
// A new header starts with a pooled array of 32 slots (one 128-byte block),
// enough for most lists, which are searched linearly. Past 32 slots a list
// lives in a persistent block and every search goes through its index.
// Removal writes a 0 (a hole) and never moves a slot, so positions are stable.
//
// Invariants: n_valid counts the non-zero slots in 0..high_index; a header
// without slots has high_index -1; when index is set it holds exactly one
// pair (slots[p], p) for every non-zero slot p in 0..high_index.
#pragma once

#include <cstddef>

#include "storage/pools.h"
#include "tag_list/tag_list.h"

class HASH;

using RELEASE_FN = void (*)(void*, void*);

// What FreeBuffer is releasing the array for; it decides what happens to the
// index.
enum class FREE_MODE : int {
  growth = 0,      // the index is kept as it is
  purge = 1,       // the index is destroyed
  set_buffer = 2,  // the index is emptied and kept
};

struct VIRTUAL_LIST {
  static constexpr int kPooledSlots = 32;
  // Slots asked for by a growth caused by a single add.
  static constexpr int kGrowthStep = 65536;
  // SM_length answers a block's length in bytes as a signed 32-bit value.
  static constexpr int kMaxSlots = 0x7fffffff / 4;

  int high_index;
  int cursor;
  int capacity;
  int n_valid;
  int* slots;
  HASH* index;
  unsigned int method;
  RELEASE_FN free_fn;
  void* free_data;

  // An empty list with a pooled 32-slot array; slots stays null when the
  // slot pool has no block.
  VIRTUAL_LIST();

  // Header storage is the header pool; null when it has no block.
  static void* operator new(std::size_t size) noexcept;
  static void operator delete(void* block) noexcept;

  // The single-tag operations; pre: tag != 0. They search through the index
  // when there is one, else linearly, which is refused (-4) past 32 slots.
  int find(int tag);          // position, or -1
  int add(int tag);           // position of the tag, stored if absent
  int add_no_check(int tag);  // position where it was stored
  int remove(int tag);        // position it was removed from, or -1
  int next();                 // next non-zero tag after the cursor, or 0

  // Releases the slot array by its method; see FREE_MODE for the index.
  void FreeBuffer(FREE_MODE mode);

  // Moves the slots, positions kept, to a persistent block of `wanted` slots,
  // at least a growth step, and on top of the capacity when that already
  // covers the wish; then builds the index if there is none. 1 on success;
  // -3 (no slots), -6 (past kMaxSlots), -8 (no block), or -4 or a failed
  // insertion's code when the index could not be built (the slots have
  // moved all the same, and the list is left without an index).
  int Grow(int wanted);

  // The header's part of add_no_check on an array: appends every non-zero
  // value. 1, or the first failure (the values are stored all the same).
  int bulk_append(const int* values, int n);
  // The header's part of add on an array: appends the values the list does
  // not hold. 1, or a code with nothing added.
  int bulk_add_checked(const int* values, int n);

  // The header's part of SetBuffer. 1, -5 for rejected arguments (nothing
  // changed), or the code of a failed index insertion (the array is adopted
  // and the list left without an index).
  int adopt(unsigned int new_method, int*& array, int n, int new_capacity, RELEASE_FN release,
            void* release_data);
  // True when FreeBuffer would release the slot array (or would have, had
  // the list one): its method has a release.
  bool releases_slots() const;
  // True when `p` points into the slot array.
  bool in_slots(const int* p) const;

  // Fills an empty index with a pair for every non-zero slot. An index that
  // cannot take them all is dropped: a list without an index refuses to
  // search, while one with an incomplete index would answer wrongly.
  int fill_index();
  void drop_index();

 private:
  int linear_search(int tag) const;
  // pre: capacity is enough for one more slot.
  int store(int tag);
  int make_room_for_one();
  // pre: slots != nullptr and releases_slots().
  void release_slots();
  // Bulk append's steps. Gives the index a pair for each non-zero value, at
  // the positions they will take: 1, or the first failure, after which the
  // incomplete index is dropped. Then stores the non-zero values.
  int index_appended(const int* values, int n);
  void store_appended(const int* values, int n);
  // Growth's steps: 1, or -8 with nothing changed; then 1, or -4 or the
  // code of a failed insertion with the list left without an index.
  int move_to_persistent_block(int slot_count);
  int build_index();
};

// The header behind a handle, or null when there is none or it may no longer
// be touched: once the pools are torn down their areas, and every header with
// them, are gone.
inline VIRTUAL_LIST* usable(VIRTUAL_LIST* header) {
  return tag_list::storage::pools::pools_available() ? header : nullptr;
}

static_assert(sizeof(VIRTUAL_LIST) == tag_list::storage::pools::kHeaderBlockSize &&
                  sizeof(VIRTUAL_LIST) == 56,
              "a header is one 56-byte header-pool block");
static_assert(offsetof(VIRTUAL_LIST, high_index) == 0 && offsetof(VIRTUAL_LIST, cursor) == 4 &&
                  offsetof(VIRTUAL_LIST, capacity) == 8 && offsetof(VIRTUAL_LIST, n_valid) == 12 &&
                  offsetof(VIRTUAL_LIST, slots) == 16 && offsetof(VIRTUAL_LIST, index) == 24 &&
                  offsetof(VIRTUAL_LIST, method) == 32 && offsetof(VIRTUAL_LIST, free_fn) == 40 &&
                  offsetof(VIRTUAL_LIST, free_data) == 48,
              "header fields keep their order and offsets");
static_assert(VIRTUAL_LIST::kPooledSlots * sizeof(int) == tag_list::storage::pools::kSlotBlockSize,
              "the first slot array is one 128-byte slot-pool block");
