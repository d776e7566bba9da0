// storage/pools.cpp - the four pools, and what the library does at load and
// unload.

#include "storage/pools.h"

#include "platform/win32/windows_api.h"

namespace pools {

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

}  // namespace pools

#if defined(_WIN32)

// The pools above are built by the C runtime's static initialisation before
// this runs on attach, and destroyed by it after this runs on detach. The C
// runtime's DLL start-up calls it by its unmangled name.
extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(module);
  return TRUE;
}

#else

namespace {

// Static initialisation stands in for the entry point's attach notice. It is
// defined after the pools, so it runs after them.
struct ENTRY_POINT {
  ENTRY_POINT() { DisableThreadLibraryCalls(nullptr); }
};
ENTRY_POINT g_entry_point;

}  // namespace

#endif
