// tag_list/compare.cpp - equality of two lists.
//
// Two lists are equal when they hold the same valid tags the same number of
// times: slot order, holes, capacity, the index and the release rule of the
// slot arrays play no part. A handle without a header is the exception: it
// equals only another such handle, never an emptied list.
//
// Lists with different counts, or with none or one valid tag each, are
// answered without working buffers. Otherwise both lists are walked as next
// walks (the index is never consulted), each into a buffer of its own, and
// the two buffers are sorted and compared. Each cursor is moved by its walk
// and put back before the comparison returns.

#include "tag_list/tag_list.h"

#include <algorithm>
#include <cstddef>

#include "tag_list/scratch.h"
#include "tag_list/virtual_list.h"

namespace {

// Fills tags[0..n) with the list's valid tags in position order, walking as
// next does from before the first slot, then puts the cursor back.
// True when the walk yields exactly n tags. Anything else means n_valid
// disagrees with the slots; the caller then answers unequal instead of
// comparing a partly filled buffer, and no entry past n is ever written.
bool gather(VIRTUAL_LIST& list, int* tags, int n) {
  const int saved_cursor = list.cursor;
  list.cursor = -1;
  int found = 0;
  int tag = list.next();
  while (tag != 0 && found < n) {
    tags[found++] = tag;
    tag = list.next();
  }
  list.cursor = saved_cursor;
  return found == n && tag == 0;
}

// pre: both lists have n_valid == 1.
bool single_tags_equal(VIRTUAL_LIST& a, VIRTUAL_LIST& b) {
  int tag_a = 0;
  int tag_b = 0;
  return gather(a, &tag_a, 1) && gather(b, &tag_b, 1) && tag_a == tag_b;
}

// pre: both lists have n_valid == n, and n >= 2.
bool sorted_tags_equal(VIRTUAL_LIST& a, VIRTUAL_LIST& b, int n) {
  SCRATCH tags_a(n);
  SCRATCH tags_b(n);
  // Without both buffers neither list is walked, so neither cursor moves.
  if (tags_a.data() == nullptr || tags_b.data() == nullptr) return false;
  if (!gather(a, tags_a.data(), n) || !gather(b, tags_b.data(), n)) return false;
  std::sort(tags_a.data(), tags_a.data() + n);
  std::sort(tags_b.data(), tags_b.data() + n);
  return std::equal(tags_a.data(), tags_a.data() + n, tags_b.data());
}

bool headers_equal(VIRTUAL_LIST& a, VIRTUAL_LIST& b) {
  // Checked first so that a list equals itself even when no buffer can be had.
  if (&a == &b) return true;
  if (a.n_valid != b.n_valid) return false;
  if (a.n_valid == 0) return true;
  if (a.n_valid == 1) return single_tags_equal(a, b);
  return sorted_tags_equal(a, b, a.n_valid);
}

// The one comparison behind every form of == and !=.
bool handles_equal(VIRTUAL_LIST* a, VIRTUAL_LIST* b) {
  VIRTUAL_LIST* mine = usable(a);
  VIRTUAL_LIST* theirs = usable(b);
  if (mine == nullptr || theirs == nullptr) return mine == theirs;
  return headers_equal(*mine, *theirs);
}

}  // namespace

// The non-const forms are kept beside the const ones: clients already built
// call them by name.
bool TAG_LIST::operator==(TAG_LIST& other) { return handles_equal(list_, other.list_); }
bool TAG_LIST::operator!=(TAG_LIST& other) { return !handles_equal(list_, other.list_); }

bool TAG_LIST::operator==(const TAG_LIST& other) const { return handles_equal(list_, other.list_); }
bool TAG_LIST::operator!=(const TAG_LIST& other) const {
  return !handles_equal(list_, other.list_);
}
