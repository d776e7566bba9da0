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
// Results: a position (0 or more) or 1 (tag_list::done) means success;
// otherwise one of the other tag_list::result_code values below, which each
// member documents. No member throws.
//
// Threads: the library is not thread-safe. Use all lists of a process from
// one thread at a time, since they share the library's pools, and even the
// const members next and operator[] write the list's cursor. A list must not
// outlive the library that made it across an unload and a reload.
//
// A list converts to its slot array (`const int* p = list`), so it can be
// tested with `if (list)` and indexed with `list[i]`. The conversions that
// compile but do something else than asked (`delete list`, ordering lists by
// array address, pointer arithmetic) are refused at compile time.
#pragma once

#include "tag_list/tag_list_export.h"

// <iterator> only, and only where there is one: clients built without a C++
// runtime include this header too. Their walks work all the same; only the
// standard algorithms want the iterator's category.
#if defined(__has_include)
#  if __has_include(<iterator>)
#    include <iterator>
#    define TAG_LIST_HAS_ITERATOR_TAGS 1
#  endif
#endif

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

namespace tag_list {

// What the members return besides positions. A member that returns positions
// returns 1 for position 1: read a result by the member that gave it.
enum result_code : int {
  done = 1,            // success where no position is returned
  not_found = -1,      // the tag is absent, or there was nothing to do
  no_header = -2,      // a store found no header for an empty handle
  no_slot_array = -3,  // the list has a header but no slot array
  no_index = -4,       // a list of more than 32 slots lost its index
  out_of_range = -5,   // SetBuffer refused its arguments
  no_room = -6,        // the list could not grow, or no scratch array
  no_index_node = -7,  // the index could not get a bucket node
};

// A short text for a result: the code's meaning, "a position" for other
// values of 0 or more, "unknown result" for the rest.
constexpr const char* result_text(int code) noexcept {
  switch (code) {
    case done: return "done";
    case not_found: return "not found, or nothing to do";
    case no_header: return "no list header could be allocated";
    case no_slot_array: return "the list has no slot array";
    case no_index: return "a list of more than 32 slots has no index";
    case out_of_range: return "argument out of range";
    case no_room: return "no room: the list could not grow";
    case no_index_node: return "no index node could be allocated";
    default: return code >= 0 ? "a position" : "unknown result";
  }
}

// Visits the valid tags of a slot array in position order, skipping holes.
// It reads the slots and nothing else: the list's cursor never moves, so
// walks nest and a next() walk in progress goes on undisturbed. An iterator
// stays valid while the list keeps its slot array: a store that grows the
// list, SetBuffer and purge move or release the array. A remove during a walk
// is seen (the walk skips the new hole).
class tag_iterator {
 public:
#if defined(TAG_LIST_HAS_ITERATOR_TAGS)
  using iterator_category = std::forward_iterator_tag;
#endif
  using value_type = int;
  using difference_type = decltype(static_cast<int*>(nullptr) - static_cast<int*>(nullptr));
  using pointer = const int*;
  using reference = const int&;

  constexpr tag_iterator() noexcept = default;
  // pre: [at, end) is part of one slot array, or both are null.
  tag_iterator(const int* at, const int* end) noexcept : at_(at), end_(end) { skip_holes(); }

  const int& operator*() const noexcept { return *at_; }
  const int* operator->() const noexcept { return at_; }
  tag_iterator& operator++() noexcept {
    ++at_;
    skip_holes();
    return *this;
  }
  tag_iterator operator++(int) noexcept {
    tag_iterator before = *this;
    ++*this;
    return before;
  }
  friend bool operator==(const tag_iterator& a, const tag_iterator& b) noexcept {
    return a.at_ == b.at_;
  }
  friend bool operator!=(const tag_iterator& a, const tag_iterator& b) noexcept {
    return a.at_ != b.at_;
  }

 private:
  void skip_holes() noexcept {
    while (at_ != end_ && *at_ == 0) ++at_;
  }

  const int* at_ = nullptr;
  const int* end_ = nullptr;
};

}  // namespace tag_list

class TAG_LIST {
 public:
  TAG_LIST_API TAG_LIST() noexcept;
  TAG_LIST_API ~TAG_LIST();

  // A copy is independent: it owns storage of its own, with the same slots,
  // holes and positions, whatever release rule the source's array has. A copy
  // that cannot get its storage is left empty; an assignment that cannot
  // leaves this list unchanged.
  TAG_LIST_API TAG_LIST(const TAG_LIST& other);
  TAG_LIST_API TAG_LIST& operator=(const TAG_LIST& other);
  // A move hands the header over and leaves the source empty.
  TAG_LIST_API TAG_LIST(TAG_LIST&& other) noexcept;
  TAG_LIST_API TAG_LIST& operator=(TAG_LIST&& other) noexcept;

  // Releases everything; the handle is empty and may be used again.
  TAG_LIST_API void purge();

  // Stores: a position, or not_found for tag 0, no_header, no_slot_array,
  // no_room, no_index_node; add also no_index.
  TAG_LIST_API int add(int tag);           // position of the tag, stored if absent
  TAG_LIST_API int add_no_check(int tag);  // position where the tag was stored
  // The checked bulk add searches once per value: onto a large list it costs
  // a search each, not linear time. A bulk append that does not fit grows to
  // exactly what it needs, so small appends onto a large list may copy it at
  // every call: gather values into larger arrays.
  // done, or not_found for no values (a null array, n <= 0, an empty other
  // list), no_header, no_slot_array, no_room (nothing added),
  // no_index_node; add also no_index. On no_index_node the values are
  // stored all the same, and the list drops its index: until growth builds
  // another, its searches answer no_index.
  TAG_LIST_API int add(const int* const values, int n);           // absent ones added
  TAG_LIST_API int add_no_check(const int* const values, int n);  // all non-zero added
  TAG_LIST_API int add(const TAG_LIST& other);
  TAG_LIST_API int add_no_check(const TAG_LIST& other);

  // position, or not_found (also for tag 0 and an empty handle), or no_index.
  TAG_LIST_API int find(int tag) const;
  // position the tag was removed from, or not_found, or no_index.
  TAG_LIST_API int remove(int tag);

  TAG_LIST_API int count() const;        // slots in use, holes included
  TAG_LIST_API int valid_count() const;  // non-zero slots

  // The cursor lives in the header: these const members move it.
  TAG_LIST_API void reset() const;  // before the first slot
  TAG_LIST_API int next() const;    // next non-zero tag after the cursor, else 0
  // The slot at `i` (0 for a hole), moving the cursor there; 0 when `i` is
  // out of range, leaving the cursor alone.
  TAG_LIST_API int operator[](short i) const;
  TAG_LIST_API int operator[](unsigned short i) const;
  TAG_LIST_API int operator[](int i) const;
  TAG_LIST_API int operator[](unsigned int i) const;
  TAG_LIST_API int operator[](long i) const;
  TAG_LIST_API int operator[](unsigned long i) const;
  // The same for 64-bit indexes (size_t, ptrdiff_t, int64_t and uint64_t
  // are long or long long, unsigned or not, whatever the platform). A
  // position is never above INT_MAX, so past it the answer is 0: an index is
  // never cut down to 32 bits.
  int operator[](long long i) const noexcept {
    return i >= 0 && i <= kMaxPosition ? (*this)[static_cast<int>(i)] : 0;
  }
  int operator[](unsigned long long i) const noexcept {
    return i <= static_cast<unsigned long long>(kMaxPosition) ? (*this)[static_cast<int>(i)] : 0;
  }

  // The slot array, or null for an empty handle. `list == nullptr` and
  // `if (list)` ask whether there is a slot array, not whether there are
  // tags: an emptied list still has one. Ask empty() for that.
  TAG_LIST_API operator const int*() const;
  explicit operator bool() const { return static_cast<const int*>(*this) != nullptr; }

  // Adopts `array` (n entries in use, room for `capacity`, 0 meaning n) as
  // the slot array, to be released by `method`. The caller's pointer becomes
  // null except under AM_CALLER. Returns done, no_header, out_of_range or
  // no_index_node (the array is adopted and the list left without an index).
  // An AM_CALLER array is held by one list at a time. A walk goes on in the
  // new array when the list had no index, and starts over when it had one.
  TAG_LIST_API int SetBuffer(AllocationMethod method, int*& array, int n, int capacity = 0,
                             void (*const release)(void*, void*) = nullptr,
                             const void* const release_data = nullptr);

  // Equal when both hold the same valid tags the same number of times,
  // whatever their order and holes. A handle without a header equals only
  // another such handle. Both lists are left as they were found (the slots
  // are read directly and neither cursor moves), so const lists and
  // temporaries compare too: by their tags, never by converting to slot
  // arrays and comparing the pointers.
  TAG_LIST_API bool operator==(TAG_LIST& other);
  TAG_LIST_API bool operator!=(TAG_LIST& other);
  TAG_LIST_API bool operator==(const TAG_LIST& other) const;
  TAG_LIST_API bool operator!=(const TAG_LIST& other) const;
  friend bool operator==(const TAG_LIST& list, decltype(nullptr)) { return !list; }
  friend bool operator==(decltype(nullptr), const TAG_LIST& list) { return !list; }
  friend bool operator!=(const TAG_LIST& list, decltype(nullptr)) { return !!list; }
  friend bool operator!=(decltype(nullptr), const TAG_LIST& list) { return !!list; }

  // Walks the valid tags in position order without moving the cursor:
  // `for (int tag : list)`. See tag_list::tag_iterator for what a walk
  // survives.
  using iterator = tag_list::tag_iterator;
  using const_iterator = tag_list::tag_iterator;
  iterator begin() const noexcept {
    const int* slots = *this;
    return {slots, slots + count()};
  }
  iterator end() const noexcept {
    const int* slots = *this;
    return {slots + count(), slots + count()};
  }
  bool contains(int tag) const { return find(tag) >= 0; }
  int size() const { return valid_count(); }  // the valid tags, as the walk visits them
  bool empty() const { return valid_count() == 0; }

  // Refused, since the slot-array conversion would make them compile and do
  // something else; what to do instead is on the line a compiler quotes.
  // `delete list` would free the slot array under the list: a second
  // conversion to an object pointer makes it ambiguous. Only rvalues could
  // choose this one, so lvalue lists convert as before.
  struct purge_a_list_instead_of_deleting_it;
  operator const purge_a_list_instead_of_deleting_it*() const&& = delete;
  // An order would be the arrays' addresses, so equal lists would be two keys.
  bool operator<(const TAG_LIST&) const = delete;   // no order: use ==, key sets by an id
  bool operator<=(const TAG_LIST&) const = delete;  // no order: use ==, key sets by an id
  bool operator>(const TAG_LIST&) const = delete;   // no order: use ==, key sets by an id
  bool operator>=(const TAG_LIST&) const = delete;  // no order: use ==, key sets by an id
#if defined(__cpp_impl_three_way_comparison)
  void operator<=>(const TAG_LIST&) const = delete;  // no order: use ==, key sets by an id
#endif
  template <typename OFFSET>
  void operator+(OFFSET) const = delete;  // not a pointer: use list[i]
  template <typename OFFSET>
  friend void operator+(OFFSET, const TAG_LIST&) = delete;  // not a pointer: use list[i]
  template <typename OFFSET>
  void operator-(OFFSET) const = delete;  // not a pointer: use list[i]

 private:
  static constexpr int kMaxPosition = 0x7fffffff;

  TAG_LIST_API void AllocVirtualList();

  VIRTUAL_LIST* list_;
};
