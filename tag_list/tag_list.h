// tag_list/tag_list.h - TAG_LIST, a growable list of 32-bit tags.
//
// A tag is a non-zero int; 0 is the null tag and never counts as an entry. A
// TAG_LIST is a handle one pointer wide that clients embed by value. It takes
// a header and a 32-slot array from the library's pools on its first store,
// searches linearly up to 32 slots, and beyond that moves to persistent
// storage with a hash index. Removing a tag leaves a hole, so a tag keeps its
// position for the life of the list.
//
// Costs of the design: the 33rd slot takes a 65,536-slot block and an index.
// Positions are never reused, so remove-then-add churn grows the array and
// the index chains; a copy builds a compact index. Tags that share their low
// 8 bits share one index chain, which every search for them walks.
//
// Results: a position (0 or more) or 1 means success; otherwise
//   -1 not found, or nothing to do      -5 argument out of range
//   -2 no header could be allocated     -6 no room
//   -3 the list has no slot array       -7 no index node could be allocated
//   -4 no index for a list over 32 slots -8 no persistent block for growth
// No member throws. The library is not thread-safe: use all lists of a
// process from one thread at a time. A list must not outlive the library
// that made it across an unload and a reload.
#pragma once

#include "tag_list/tag_list_export.h"

// How a slot array is released once the list is done with it.
enum AllocationMethod : unsigned int {
  AM_CALLER = 0,      // never: the caller owns it
  AM_PERSISTENT = 1,  // SM_free
  AM_NEW = 2,         // scalar operator delete
  AM_MALLOC = 3,      // free
  AM_KERNEL = 4,      // ZQ_MEMORY_free
  AM_POOL = 5,        // the library's slot pool; not for SetBuffer
  AM_CALLBACK = 255,  // the release callback given to SetBuffer
};

struct VIRTUAL_LIST;

class TAG_LIST_API TAG_LIST {
 public:
  TAG_LIST() noexcept;
  ~TAG_LIST();

  // A copy is independent: it owns storage of its own, with the same slots,
  // holes and positions, whatever release rule the source's array has. A copy
  // that cannot get its storage is left empty; an assignment that cannot
  // leaves this list unchanged.
  TAG_LIST(const TAG_LIST& other);
  TAG_LIST& operator=(const TAG_LIST& other);
  // A move hands the header over and leaves the source empty.
  TAG_LIST(TAG_LIST&& other) noexcept;
  TAG_LIST& operator=(TAG_LIST&& other) noexcept;

  // Releases everything; the handle is empty and may be used again.
  void purge();

  int add(int tag);           // position of the tag, stored if absent
  int add_no_check(int tag);  // position where the tag was stored
  // The checked bulk add searches once per value: onto a large list it costs
  // a search each, not linear time. A bulk append that does not fit grows to
  // exactly what it needs, so small appends onto a large list may copy it at
  // every call: gather values into larger arrays.
  int add(const int* const values, int n);           // 1: absent ones added
  int add_no_check(const int* const values, int n);  // 1: all non-zero added
  int add(const TAG_LIST& other);
  int add_no_check(const TAG_LIST& other);

  int find(int tag) const;  // position, or -1
  int remove(int tag);      // position the tag was removed from, or -1

  int count() const;        // slots in use, holes included
  int valid_count() const;  // non-zero slots

  // The cursor lives in the header: these const members move it.
  void reset() const;  // before the first slot
  int next() const;    // next non-zero tag after the cursor, else 0
  // The slot at `i` (0 for a hole), moving the cursor there; 0 when `i` is
  // out of range, leaving the cursor alone.
  int operator[](short i) const;
  int operator[](unsigned short i) const;
  int operator[](int i) const;
  int operator[](unsigned int i) const;
  int operator[](long i) const;
  int operator[](unsigned long i) const;

  // The slot array, or null for an empty handle.
  operator const int*() const;

  // Adopts `array` (n entries in use, room for `capacity`, 0 meaning n) as
  // the slot array, to be released by `method`. The caller's pointer becomes
  // null except under AM_CALLER. Returns 1, -2, -5 or -7. An AM_CALLER array
  // is held by one list at a time. A walk goes on in the new array when the
  // list had no index, and starts over when it had one.
  int SetBuffer(AllocationMethod method, int*& array, int n, int capacity = 0,
                void (*const release)(void*, void*) = nullptr,
                const void* const release_data = nullptr);

  // Equal when both hold the same valid tags the same number of times,
  // whatever their order and holes. A handle without a header equals only
  // another such handle. Both lists are left as they were found (the slots
  // are read directly and neither cursor moves), so const lists and
  // temporaries compare too: by their tags, never by converting to slot
  // arrays and comparing the pointers.
  bool operator==(TAG_LIST& other);
  bool operator!=(TAG_LIST& other);
  bool operator==(const TAG_LIST& other) const;
  bool operator!=(const TAG_LIST& other) const;

 private:
  void AllocVirtualList();

  VIRTUAL_LIST* list_;
};
