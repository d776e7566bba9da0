// tests/support/list_access.h - the one way tests reach a list's internals.
//
// A TAG_LIST is exactly one pointer to its header (clients rely on that
// layout), so tests read the pointer instead of befriending the class.
#pragma once

#include <cstring>
#include <vector>

#include "tag_list/tag_list.h"
#include "tag_list/virtual_list.h"

inline VIRTUAL_LIST* header_of(const TAG_LIST& list) {
  VIRTUAL_LIST* header = nullptr;
  std::memcpy(&header, &list, sizeof header);
  return header;
}

// What a client can see of a list (its slots up to the high index, holes as
// 0, and its cursor), with its capacity and whether it has an index.
struct LIST_SNAPSHOT {
  bool has_header = false;
  int capacity = 0;
  int cursor = -1;
  bool indexed = false;
  std::vector<int> slots;

  static LIST_SNAPSHOT of(const TAG_LIST& list) {
    LIST_SNAPSHOT snapshot;
    const VIRTUAL_LIST* header = header_of(list);
    if (header == nullptr) return snapshot;
    snapshot.has_header = true;
    snapshot.capacity = header->capacity;
    snapshot.cursor = header->cursor;
    snapshot.indexed = header->index != nullptr;
    if (header->slots != nullptr) {
      snapshot.slots.assign(header->slots, header->slots + header->high_index + 1);
    }
    return snapshot;
  }
  // The same slots, holes and cursor: what a client sees, and what a copy
  // must have.
  bool same_contents(const LIST_SNAPSHOT& other) const {
    return has_header == other.has_header && cursor == other.cursor && slots == other.slots;
  }
  bool operator==(const LIST_SNAPSHOT& other) const {
    return same_contents(other) && capacity == other.capacity && indexed == other.indexed;
  }
};
