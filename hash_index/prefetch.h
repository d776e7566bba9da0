// hash_index/prefetch.h - asking for cache lines before they are needed.
//
// A search through the index waits on a chain of dependent loads: the
// table's mask, the bucket, the node. Where the address of a later load is
// known early, asking for its line overlaps the waits. A prefetch changes no
// value and never faults, whatever the address.
#pragma once

namespace index_prefetch {

inline void line(const void* p) {
#if defined(__GNUC__)
  __builtin_prefetch(p);
#else
  (void)p;
#endif
}

}  // namespace index_prefetch
