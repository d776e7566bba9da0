// tests/support/library_pools.h - the shared library's pools, watched from
// outside through the storage manager, for programs that link the library
// as clients do.
//
// Pools reuse released blocks, so a test that must see every header or slot
// allocation (or make one fail) first drains their free lists by holding
// lists (POOLS_HELD_EMPTY).
#pragma once

#include <memory>
#include <vector>

#include "platform/storage_manager/sm_control.h"
#include "tag_list/tag_list.h"

// The library's header and slot pools' areas. The library's pools made the
// process's only areas, in the order header, slot, node, index; both ids
// are 0 when the areas are not as expected.
struct LIBRARY_AREAS {
  int header = 0;
  int slot = 0;
};

inline const LIBRARY_AREAS& library_areas() {
  static const LIBRARY_AREAS areas = [] {
    const std::vector<int> live = sm_control::live_areas();
    LIBRARY_AREAS found;
    if (live.size() == 4) found = {live[0], live[1]};
    return found;
  }();
  return areas;
}

// SM_alloc_in_area calls for `area` since the log was last cleared.
inline int area_allocations(int area) {
  int n = 0;
  for (const sm_control::Record& r : sm_control::calls()) {
    if (r.call == sm_control::Call::alloc_in_area && r.area == area) ++n;
  }
  return n;
}

// Holds lists until the header and slot pools have no free block left: once
// a new list had to take its header (and, in some list, its slot array) from
// the area, that free list was empty, and it stays empty while these lists
// live. From then on every header and slot block a test takes is an
// SM_alloc_in_area call, which the log shows and a planned failure hits.
class POOLS_HELD_EMPTY {
 public:
  // Switches recording on: it reads the log, and so does the test after it.
  POOLS_HELD_EMPTY() {
    sm_control::set_recording(true);
    bool header_drained = false;
    bool slot_drained = false;
    // Bounded: a pool holds only as many blocks as were ever in use at once.
    for (int i = 0; i < 10000 && !(header_drained && slot_drained); ++i) {
      sm_control::clear_calls();
      holders_.push_back(std::make_unique<TAG_LIST>());
      holders_.back()->add(1);
      header_drained = header_drained || area_allocations(library_areas().header) > 0;
      slot_drained = slot_drained || area_allocations(library_areas().slot) > 0;
    }
    drained_ = header_drained && slot_drained;
    sm_control::clear_calls();
  }

  bool drained() const { return drained_; }

 private:
  std::vector<std::unique_ptr<TAG_LIST>> holders_;
  bool drained_ = false;
};
