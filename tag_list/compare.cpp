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
// Long lists are sorted by an LSD radix sort, one pass per 11-bit digit of
// the tags, which needs a third buffer of n tags and the digit counts of
// both lists, taken like the other two (stack or heap, before either list is
// walked). Counting the digits is the first walk; lists whose counts differ
// are unequal at once. The first pass then reads the slots in place of a
// gathered copy, and the passes end in the buffer that is compared. Below
// kRadixMinTags the comparison sort is quicker and only two buffers are
// taken.

#include "tag_list/tag_list.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "base/check.h"
#include "tag_list/scratch.h"
#include "tag_list/virtual_list.h"

namespace {

// Calls visit(tag) for each of the header's valid tags in position order,
// reading the slots directly, so the cursor stays where it was. True when
// the slots hold exactly n of them; anything else means n_valid disagrees
// with the slots, and the caller answers unequal. visit is never called
// past the n-th tag, so a buffer of n is never overrun.
template <class VISIT>
bool visit_valid_tags(const VIRTUAL_LIST& header, int n, VISIT visit) {
  if (header.slots == nullptr) return n == 0;
  int found = 0;
  for (int p = 0; p <= header.high_index; ++p) {
    const int tag = header.slots[p];
    if (tag == 0) continue;
    if (found == n) return false;
    ++found;
    visit(tag);
  }
  return found == n;
}

// Fills tags[0..n) with the list's valid tags, as next would yield them from
// before the first slot.
bool gather(const VIRTUAL_LIST& header, int* tags, int n) {
  int* next = tags;
  return visit_valid_tags(header, n, [&next](int tag) { *next++ = tag; });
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

// How many of a list's valid tags have each value of each digit, and one of
// them. Two lists that hold the same tags have the same counts, so lists
// whose counts differ are unequal before anything is sorted.
struct DIGIT_COUNTS {
  int of[kDigits][kDigitValues];
  int some_tag;
};

// Counts the digits of the header's n valid tags; false as for gather.
bool count_digits(const VIRTUAL_LIST& header, int n, DIGIT_COUNTS& counts) {
  std::memset(&counts, 0, sizeof counts);
  return visit_valid_tags(header, n, [&counts](int tag) {
    counts.some_tag = tag;
    for (int d = 0; d < kDigits; ++d) ++counts.of[d][digit(tag, d)];
  });
}

// Turns one digit's counts into the place where each value's run starts.
void runs_start(int (&counts)[kDigitValues]) {
  int start = 0;
  for (int& count : counts) {
    const int size = count;
    count = start;
    start += size;
  }
}

// Stable LSD radix sort of the header's n valid tags into `out`, ascending,
// with `spare` (n ints) between passes. The first pass reads the slots
// themselves, so the tags are never gathered apart, and the passes alternate
// between the two buffers in the order that ends in `out`: no copy follows
// the last. A digit that is the same in every tag is skipped.
// pre: count_digits(header, n, counts) was true and the slots have not changed
// since; counts is used up.
void radix_sort_slots(const VIRTUAL_LIST& header, int n, DIGIT_COUNTS& counts, int* out,
                      int* spare) {
  static_assert(sizeof(int) * 8 <= kDigits * kDigitBits, "the passes cover a tag");
  int passes[kDigits];
  int n_passes = 0;
  for (int d = 0; d < kDigits; ++d) {
    if (counts.of[d][digit(counts.some_tag, d)] != n) passes[n_passes++] = d;
  }
  if (n_passes == 0) {  // every tag is the same
    std::fill(out, out + n, counts.some_tag);
    return;
  }
  int* to = n_passes % 2 == 1 ? out : spare;
  int(&starts)[kDigitValues] = counts.of[passes[0]];
  runs_start(starts);
  for (int p = 0; p <= header.high_index; ++p) {
    const int tag = header.slots[p];
    if (tag != 0) to[starts[digit(tag, passes[0])]++] = tag;
  }
  for (int k = 1; k < n_passes; ++k) {
    int* const from = to;
    to = from == out ? spare : out;
    const int d = passes[k];
    runs_start(counts.of[d]);
    for (int i = 0; i < n; ++i) to[counts.of[d][digit(from[i], d)]++] = from[i];
  }
  TAG_LIST_ASSERT(to == out, "the last pass writes the output");
}

// pre: both lists have n_valid == 1.
bool single_tags_equal(VIRTUAL_LIST& a, VIRTUAL_LIST& b) {
  TAG_LIST_ASSERT(a.n_valid == 1 && b.n_valid == 1, "chosen by the valid counts");
  int tag_a = 0;
  int tag_b = 0;
  return gather(a, &tag_a, 1) && gather(b, &tag_b, 1) && tag_a == tag_b;
}

// pre: both lists have n_valid == n, and 2 <= n < kRadixMinTags.
bool sorted_short_tags_equal(VIRTUAL_LIST& a, VIRTUAL_LIST& b, int n) {
  SCRATCH tags_a(n);
  SCRATCH tags_b(n);
  // Without both buffers neither list is walked, so neither cursor moves.
  if (tags_a.data() == nullptr || tags_b.data() == nullptr) return false;
  if (!gather(a, tags_a.data(), n) || !gather(b, tags_b.data(), n)) return false;
  std::sort(tags_a.data(), tags_a.data() + n);
  std::sort(tags_b.data(), tags_b.data() + n);
  return std::equal(tags_a.data(), tags_a.data() + n, tags_b.data());
}

// pre: both lists have n_valid == n, and n >= kRadixMinTags.
// Lists whose digit counts differ are answered from the counts alone. Else
// a is sorted into tags_a through tags_b, which b's tags fill only after.
bool radix_sorted_tags_equal(VIRTUAL_LIST& a, VIRTUAL_LIST& b, int n) {
  const std::unique_ptr<DIGIT_COUNTS[]> counts(new (std::nothrow) DIGIT_COUNTS[2]);
  SCRATCH tags_a(n);
  SCRATCH tags_b(n);
  SCRATCH spare(n);
  // Without every buffer neither list is walked, so neither cursor moves.
  if (counts == nullptr || tags_a.data() == nullptr || tags_b.data() == nullptr ||
      spare.data() == nullptr) {
    return false;
  }
  DIGIT_COUNTS& counts_a = counts[0];
  DIGIT_COUNTS& counts_b = counts[1];
  if (!count_digits(a, n, counts_a) || !count_digits(b, n, counts_b)) return false;
  if (std::memcmp(counts_a.of, counts_b.of, sizeof counts_a.of) != 0) return false;
  radix_sort_slots(a, n, counts_a, tags_a.data(), tags_b.data());
  radix_sort_slots(b, n, counts_b, tags_b.data(), spare.data());
  return std::equal(tags_a.data(), tags_a.data() + n, tags_b.data());
}

// pre: both lists have n_valid == n, and n >= 2.
bool sorted_tags_equal(VIRTUAL_LIST& a, VIRTUAL_LIST& b, int n) {
  TAG_LIST_ASSERT(n >= 2 && a.n_valid == n && b.n_valid == n, "chosen by the valid counts");
  return n < kRadixMinTags ? sorted_short_tags_equal(a, b, n) : radix_sorted_tags_equal(a, b, n);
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
