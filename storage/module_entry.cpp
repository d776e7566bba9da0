// storage/module_entry.cpp - the library's entry point: what it does at load
// and unload beyond building and tearing down the pools.

#include "platform/win32/windows_api.h"

#if defined(_WIN32)

// The C runtime's DLL start-up runs every static initialiser of the library,
// the pools' included, before it calls this on attach, and the destructors
// after it calls this on detach. It calls it by its unmangled name.
extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(module);
  return TRUE;
}

#else

namespace {

// Static initialisation stands in for the entry point's attach notice. The
// stand-in call does nothing, so its place among the library's static
// initialisers does not matter.
struct ENTRY_POINT {
  ENTRY_POINT() { DisableThreadLibraryCalls(nullptr); }
};
ENTRY_POINT g_entry_point;

}  // namespace

#endif
