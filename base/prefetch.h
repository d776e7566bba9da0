// base/prefetch.h - asking for a cache line before it is needed.
//
// The list's hot paths wait on chains of dependent loads: a pool's free-list
// link, an index's mask, bucket and node. Where the address of a later load
// is known early, asking for its line overlaps the waits. A prefetch changes
// no value and never faults, whatever the address, null included.
#pragma once

namespace tag_list::base {

inline void prefetch(const void* p) {
#if defined(__GNUC__)
  __builtin_prefetch(p);
#else
  (void)p;
#endif
}

}  // namespace tag_list::base
