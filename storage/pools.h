// storage/pools.h - the library's four block pools and their lifetime.
//
// The pools are created by the library's static initialisation, in the order
// header, slot, node, index, and torn down in reverse when the library is
// unloaded. Once teardown has begun, their areas (and every block still in
// use) are gone; `pools_available` then answers false and no list may touch
// pooled memory again.
#pragma once

#include "storage/fixed_pool.h"

namespace tag_list::storage::pools {

inline constexpr int kHeaderBlockSize = 56;   // one VIRTUAL_LIST
inline constexpr int kSlotBlockSize = 128;    // the first 32 slots of a list
inline constexpr int kNodeBlockSize = 528;    // one LIST bucket node
inline constexpr int kIndexBlockSize = 2064;  // one HASH table

FIXED_POOL& header();
FIXED_POOL& slot();
FIXED_POOL& node();
FIXED_POOL& index();

namespace detail {
// Set by the pools' construction, cleared when their teardown begins.
extern bool g_available;
}  // namespace detail

// True between the end of load and the start of unload. Inline: every
// member of a list asks it first.
inline bool pools_available() { return detail::g_available; }

}  // namespace tag_list::storage::pools
