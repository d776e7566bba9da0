// tests/late_destruction_check.cpp - lists destroyed after the library's pools
// were torn down, at process exit: a client's static list destroyed late. The
// library makes such calls do nothing, since their memory is gone.
//
// How the ordering is made certain (ELF, glibc). At exit, glibc runs the exit
// handlers in the reverse order of their registration. One of them, registered
// by the C library's start-up code just before main, is the dynamic loader's
// finalisation: it finalises the loaded objects, this program first and the
// libraries it depends on after it, and each object's finalisation runs the
// handlers registered under that object's DSO handle. The library's pools are
// torn down there; but so, earlier, would be a static TAG_LIST of this program
// or an atexit handler of it, since both carry the program's DSO handle. So
// the handler here is registered with __cxa_atexit under no DSO handle, which
// no object's finalisation runs, and from the program's .preinit_array, which
// runs before every shared library's initialisation and before the start-up
// code: older than the loader's finalisation, it runs after it, when every
// library is finalised but still mapped.
//
// The handler checks that the library's four areas really are gone (else it
// would prove nothing), then purges one list and destroys it and another
// built in main. Those lists' headers lie in the freed areas: under
// AddressSanitizer any read or write of them fails the run; in every build the
// storage manager must see no call. The program exits 0 only if the handler
// was registered and every check held; a failed check exits 1 at once.

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/storage_manager/sm_control.h"
#include "tag_list/tag_list.h"

namespace {

bool g_registered = false;
std::vector<int>* g_library_areas = nullptr;
TAG_LIST* g_purged_late = nullptr;
TAG_LIST* g_destroyed_late = nullptr;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "late destruction: %s\n", what);
  std::fflush(stderr);
  std::_Exit(1);
}

void destroy_lists_late(void*) {
  for (int live : sm_control::live_areas()) {
    for (int area : *g_library_areas) {
      if (live == area) fail("the library's pools were still there when the handler ran");
    }
  }
  sm_control::set_recording(true);
  g_purged_late->purge();
  if (g_purged_late->count() != 0 || g_purged_late->find(4) != -1) {
    fail("a purged list still answers after teardown");
  }
  delete g_purged_late;
  delete g_destroyed_late;
  if (!sm_control::calls().empty()) fail("a late purge or destructor called the storage manager");
  delete g_library_areas;
  std::printf("late destruction: two lists released after teardown touched nothing\n");
}

void register_late_handler(int, char**, char**) {
  g_registered = abi::__cxa_atexit(destroy_lists_late, nullptr, nullptr) == 0;
}

__attribute__((section(".preinit_array"),
               used)) void (*const g_preinit)(int, char**, char**) = register_late_handler;

}  // namespace

int main() {
  if (!g_registered) {
    std::fprintf(stderr, "late destruction: the exit handler was not registered\n");
    return 1;
  }
  g_library_areas = new std::vector<int>(sm_control::live_areas());
  if (g_library_areas->size() != 4) {
    std::fprintf(stderr, "late destruction: expected the library's four areas\n");
    return 1;
  }
  g_destroyed_late = new TAG_LIST;
  g_purged_late = new TAG_LIST;
  for (int tag = 1; tag <= 3; ++tag) g_destroyed_late->add(tag);
  g_purged_late->add(4);
  g_destroyed_late->remove(2);
  return g_destroyed_late->count() == 3 && g_purged_late->find(4) == 0 ? 0 : 1;
}
