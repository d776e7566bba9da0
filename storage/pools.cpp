// storage/pools.cpp - the four pools, made at load and handed back at unload.

#include "storage/pools.h"

namespace tag_list::storage::pools {

// Constant-initialised, so it reads false before load and after unload.
bool detail::g_available = false;

namespace {

using detail::g_available;

// Members are constructed in declaration order and destroyed in reverse:
// that order is the load and unload order of the pools.
struct MODULE_POOLS {
  FIXED_POOL header{kHeaderBlockSize};
  FIXED_POOL slot{kSlotBlockSize};
  FIXED_POOL node{kNodeBlockSize};
  FIXED_POOL index{kIndexBlockSize};

  MODULE_POOLS() { g_available = true; }
  // Runs before the members' teardown: from here on the areas are going.
  ~MODULE_POOLS() { g_available = false; }
};

MODULE_POOLS g_pools;

}  // namespace

FIXED_POOL& header() { return g_pools.header; }
FIXED_POOL& slot() { return g_pools.slot; }
FIXED_POOL& node() { return g_pools.node; }
FIXED_POOL& index() { return g_pools.index; }

}  // namespace tag_list::storage::pools
