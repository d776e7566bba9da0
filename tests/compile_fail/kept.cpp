// tests/compile_fail/kept.cpp - uses of a list that compile, and answer, as
// they always did, beside the refused ones: the test compiles this file with
// warnings as errors and expects no complaint.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

#include "tag_list/tag_list.h"

namespace {

int slot_array_conversion(TAG_LIST& list, const TAG_LIST& held) {
  const int* slots = list;
  const int* held_slots(held);
  bool any = list;  // the slot array tested for null
  if (list && !held) any = !any;
  if (static_cast<bool>(held)) any = !any;
  return (slots == held_slots) + any;
}

// == and != between lists in every form (const or not, temporaries), and
// against nullptr, which asks whether there is a slot array.
int equality(TAG_LIST& list, TAG_LIST& other, const TAG_LIST& held) {
  const TAG_LIST& const_other = other;
  return (list == other) + (list != other) + (held == const_other) + (held != const_other) +
         (list == held) + (held != list) + (list == TAG_LIST()) + (TAG_LIST() != held) +
         (TAG_LIST() == TAG_LIST()) + (list == nullptr) + (nullptr == held) + (list != nullptr) +
         (nullptr != held) + (TAG_LIST() == nullptr);
}

template <typename INDEX>
int read(const TAG_LIST& list, INDEX i) {
  return list[i];
}

int indexing(const TAG_LIST& list) {
  return list[0] + list['\1'] + list[true] + list[static_cast<short>(1)] +
         list[static_cast<unsigned short>(1)] + list[1u] + list[1L] + list[1UL] + list[1LL] +
         list[1ULL] + read<std::size_t>(list, 1) + read<std::ptrdiff_t>(list, 1) +
         read<std::int64_t>(list, 1) + read<std::uint64_t>(list, 1) + read<std::int32_t>(list, 1) +
         read<std::uint32_t>(list, 1) + read<std::intptr_t>(list, 1) +
         read<std::uintptr_t>(list, 1) + read<std::int8_t>(list, 1) + read<std::uint16_t>(list, 1);
}

int walking(const TAG_LIST& list) {
  int sum = 0;
  for (int tag : list) sum += tag;
  for (const int& tag : list) sum += tag;
  std::vector<int> tags(list.begin(), list.end());
  sum += static_cast<int>(std::count(list.begin(), list.end(), 5));
  sum += static_cast<int>(std::distance(list.begin(), list.end()));
  sum += list.contains(5) + list.size() + list.empty();
  return sum + static_cast<int>(tags.size());
}

int results(TAG_LIST& list) {
  switch (list.add(5)) {
    case tag_list::not_found:
    case tag_list::no_header:
    case tag_list::no_slot_array:
    case tag_list::no_index:
    case tag_list::no_room:
    case tag_list::no_index_node: return -1;
    default: break;
  }
  constexpr const char* text = tag_list::result_text(tag_list::done);
  int* none = nullptr;
  return (list.SetBuffer(AM_CALLER, none, 0) == tag_list::out_of_range) + (text[0] == 'd');
}

}  // namespace

int use(TAG_LIST& list, TAG_LIST& other, const TAG_LIST& held) {
  return slot_array_conversion(list, held) + equality(list, other, held) + indexing(held) +
         walking(held) + results(list);
}
