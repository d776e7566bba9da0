// tests/module_lifetime_probe.cpp - a client module for tag_list_module_lifetime_tests.
//
// It links the list library, so loading it loads the library and unloading
// it lets the library go.

#include "platform/kernel/zq_memory.h"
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

namespace {

constexpr int kTags = 40;  // past the 32 pooled slots, into a persistent block

// pre: `list` is empty. 40 tags one at a time: the 33rd moves the list to a
// persistent block and builds its index, which serves the rest.
bool grow_past_the_pooled_slots(TAG_LIST& list) {
  for (int tag = 1; tag <= kTags; ++tag) {
    if (list.add(tag) != tag - 1) return false;
  }
  return list.find(kTags) == kTags - 1 && list.remove(7) == 6 && list.find(7) == -1;
}

// Hands the list an array of the kernel library's, which releases the
// persistent block, and answers a search through the refilled index.
bool adopt_a_kernel_array(TAG_LIST& list) {
  int* array = static_cast<int*>(ZQ_MEMORY_alloc(kTags * sizeof(int)));
  if (array == nullptr) return false;
  for (int i = 0; i < kTags; ++i) array[i] = 1000 + i;
  if (list.SetBuffer(AM_KERNEL, array, kTags) != 1) {
    ZQ_MEMORY_free(array);  // null once adopted
    return false;
  }
  return list.find(1000 + kTags - 1) == kTags - 1 && list.find(1) == -1;
}

}  // namespace

// A list through a whole life: grown and indexed, then holding a kernel
// array, then destroyed on return, which releases that array through the
// kernel library (bound anew by each load of the list library). 0 when
// every result was as expected, else the number of the step that was not.
PROBE_API int tag_list_probe_use_a_grown_list() {
  TAG_LIST list;
  if (!grow_past_the_pooled_slots(list)) return 1;
  if (!adopt_a_kernel_array(list)) return 2;
  return 0;
}
