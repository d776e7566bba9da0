// tests/support/list_model.h - what a list should hold, as a client sees it:
// the plain model that the operation driver checks every answer against.
#pragma once

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/list_access.h"

struct MODEL {
  bool has_header = false;
  std::vector<int> slots;  // 0..high_index, holes as 0
  int cursor = -1;

  // The model of a list that the list's own state is taken for.
  static MODEL of(const TAG_LIST& list) {
    const LIST_SNAPSHOT snapshot = LIST_SNAPSHOT::of(list);
    return {snapshot.has_header, snapshot.slots, snapshot.cursor};
  }

  int count() const { return static_cast<int>(slots.size()); }
  int valid_count() const {
    return count() - static_cast<int>(std::count(slots.begin(), slots.end(), 0));
  }
  bool holds(int position, int tag) const {
    return position >= 0 && position < count() && slots[static_cast<std::size_t>(position)] == tag;
  }
  void append(int tag) { slots.push_back(tag); }
  bool contains(int tag) const { return std::find(slots.begin(), slots.end(), tag) != slots.end(); }
  std::vector<int> sorted_valid() const {
    std::vector<int> valid;
    for (int tag : slots) {
      if (tag != 0) valid.push_back(tag);
    }
    std::sort(valid.begin(), valid.end());
    return valid;
  }
  // As TAG_LIST::next.
  int next() {
    if (!has_header) return 0;
    for (int p = std::max(cursor + 1, 0); cursor + 1 >= 0 && p < count(); ++p) {
      if (slots[static_cast<std::size_t>(p)] != 0) {
        cursor = p;
        return slots[static_cast<std::size_t>(p)];
      }
    }
    cursor = count() - 1;
    return 0;
  }
  // As operator[] for an index that is not negative.
  int slot_at(unsigned long long i) {
    if (i >= slots.size()) return 0;
    cursor = static_cast<int>(i);
    return slots[i];
  }

  bool operator==(const MODEL& other) const {
    return has_header == other.has_header && slots == other.slots && cursor == other.cursor;
  }

  std::string describe() const {
    if (!has_header) return "no header";
    std::ostringstream text;
    text << "cursor " << cursor << ", " << count() << " slots:";
    for (std::size_t p = 0; p < slots.size() && p < 40; ++p) text << ' ' << slots[p];
    if (slots.size() > 40) text << " ...";
    return text.str();
  }
};
