// tag_list/compare.cpp - equality of two lists.
//
// Two lists are equal when they hold the same valid tags the same number of
// times: slot order, holes, capacity, the index and the release rule of the
// slot arrays play no part. A handle without a header is the exception: it
// equals only another such handle, never an emptied list.
//
// Lists with different counts, or with none or one valid tag each, are
// answered without working buffers. Otherwise the valid tags of both lists
// are gathered in the order next yields them (the index is never consulted),
// each into a buffer of its own, and the two buffers are sorted and compared.
// The gathering reads the slots directly, so neither cursor moves.
//
// Long buffers are sorted by an LSD radix sort, one pass per 11-bit digit of
// the tags, which needs a third buffer of n tags, taken like the other two
// (stack or heap, before either list is walked). Below kRadixMinTags the
// comparison sort is quicker and the third buffer is not taken.

#include "tag_list/tag_list.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/check.h"
#include "tag_list/scratch.h"
#include "tag_list/virtual_list.h"

namespace {

// Fills tags[0..n) with the list's valid tags in position order, as next
// would yield them from before the first slot; the scan reads the slots
// directly and leaves the cursor where it was.
// True when the scan yields exactly n tags. Anything else means n_valid
// disagrees with the slots; the caller then answers unequal instead of
// comparing a partly filled buffer, and no entry past n is ever written.
bool gather(const VIRTUAL_LIST& header, int* tags, int n) {
  int found = 0;
  if (header.slots == nullptr) return n == 0;
  for (int p = 0; p <= header.high_index; ++p) {
    const int tag = header.slots[p];
    if (tag == 0) continue;
    if (found == n) return false;
    tags[found++] = tag;
  }
  return found == n;
}

constexpr int kRadixMinTags = 1024;
constexpr int kDigitBits = 11;
constexpr int kDigits = 3;  // 3 * 11 bits cover a tag
constexpr int kDigitValues = 1 << kDigitBits;

// The digit of a tag that radix pass d sorts on; the sign bit is flipped so
// that unsigned order of the keys is signed order of the tags.
unsigned int digit(int tag, int d) {
  const std::uint32_t key = static_cast<std::uint32_t>(tag) ^ 0x80000000u;
  return (key >> (kDigitBits * d)) & (kDigitValues - 1u);
}

// Stable ascending sort of tags[0..n) by the key's digits, least significant
// first; spare holds n ints. A pass whose digit is the same in every tag
// changes nothing and is skipped.
void radix_sort(int* tags, int* spare, int n) {
  static_assert(sizeof(int) * 8 <= kDigits * kDigitBits, "the passes cover a tag");
  int counts[kDigits][kDigitValues] = {};  // 24 KiB of stack
  for (int i = 0; i < n; ++i) {
    for (int d = 0; d < kDigits; ++d) ++counts[d][digit(tags[i], d)];
  }
  int* from = tags;
  int* to = spare;
  for (int d = 0; d < kDigits; ++d) {
    if (counts[d][digit(from[0], d)] == n) continue;
    int start = 0;
    for (int& count : counts[d]) {
      const int size = count;
      count = start;
      start += size;
    }
    for (int i = 0; i < n; ++i) to[counts[d][digit(from[i], d)]++] = from[i];
    std::swap(from, to);
  }
  if (from != tags) std::memcpy(tags, from, static_cast<std::size_t>(n) * sizeof(int));
}

void sort_tags(int* tags, int* spare, int n) {
  if (n < kRadixMinTags) {
    std::sort(tags, tags + n);
  } else {
    radix_sort(tags, spare, n);
  }
}

// pre: both lists have n_valid == 1.
bool single_tags_equal(VIRTUAL_LIST& a, VIRTUAL_LIST& b) {
  TAG_LIST_ASSERT(a.n_valid == 1 && b.n_valid == 1, "chosen by the valid counts");
  int tag_a = 0;
  int tag_b = 0;
  return gather(a, &tag_a, 1) && gather(b, &tag_b, 1) && tag_a == tag_b;
}

// pre: both lists have n_valid == n, and n >= 2.
bool sorted_tags_equal(VIRTUAL_LIST& a, VIRTUAL_LIST& b, int n) {
  TAG_LIST_ASSERT(n >= 2 && a.n_valid == n && b.n_valid == n, "chosen by the valid counts");
  SCRATCH tags_a(n);
  SCRATCH tags_b(n);
  SCRATCH spare(n < kRadixMinTags ? 1 : n);
  // Without every buffer neither list is walked, so neither cursor moves.
  if (tags_a.data() == nullptr || tags_b.data() == nullptr || spare.data() == nullptr) {
    return false;
  }
  if (!gather(a, tags_a.data(), n) || !gather(b, tags_b.data(), n)) return false;
  sort_tags(tags_a.data(), spare.data(), n);
  sort_tags(tags_b.data(), spare.data(), n);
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
