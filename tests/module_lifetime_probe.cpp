// tests/module_lifetime_probe.cpp - a client module for module_lifetime_tests.
//
// It links the list library, so loading it loads the library and unloading
// it lets the library go.

#include "tag_list/tag_list.h"

#if defined(_WIN32)
#  define PROBE_API extern "C" __declspec(dllexport)
#else
#  define PROBE_API extern "C" __attribute__((visibility("default")))
#endif

// Stores one tag in a new list, which is destroyed on return; the add's result.
PROBE_API int tag_list_probe_store_one_tag() {
  TAG_LIST list;
  return list.add(1);
}
