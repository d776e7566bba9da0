// examples/client/main.cpp - a client module that keeps the tags of the
// objects it has selected in a TAG_LIST.

#include <cstdio>
#include <vector>

#include "tag_list/kernel_memory.h"
#include "tag_list/storage_manager.h"
#include "tag_list/tag_list.h"
#include "tag_list/version.h"

namespace {

void print(const char* title, const TAG_LIST& tags) {
  std::printf("%s: %d slot(s), %d tag(s):", title, tags.count(), tags.valid_count());
  tags.reset();
  for (int tag = tags.next(); tag != 0; tag = tags.next()) std::printf(" %d", tag);
  std::printf("\n");
}

// The release rule of an array handed over with AM_CALLBACK.
void release_array(void* array, void*) {
  std::printf("(the list released the adopted array)\n");
  delete[] static_cast<int*>(array);
}

}  // namespace

int main() {
  std::printf("tag_list %d.%d.%d\n", TAG_LIST_VERSION_MAJOR, TAG_LIST_VERSION_MINOR,
              TAG_LIST_VERSION_PATCH);
  TAG_LIST selection;  // empty handle: no storage until the first add

  const int picked[] = {1201, 1207, 1313, 1207};  // 1207 picked twice
  for (int tag : picked) {
    const int position = selection.add(tag);
    std::printf("add(%d) -> position %d\n", tag, position);
  }
  print("selected", selection);

  std::printf("find(1313) -> %d\n", selection.find(1313));
  std::printf("remove(1207) -> %d (leaves a hole)\n", selection.remove(1207));
  std::printf("find(1207) -> %d\n", selection.find(1207));
  print("after remove", selection);

  const int slot = selection[1];
  std::printf("slot 1 holds %d\n", slot);

  // A large list: past 32 slots it moves to persistent storage with an index.
  std::vector<int> many(100000);
  for (std::size_t i = 0; i < many.size(); ++i) many[i] = static_cast<int>(i) + 5000;
  TAG_LIST everything;
  std::printf("bulk add of %zu tags -> %d\n", many.size(),
              everything.add(many.data(), static_cast<int>(many.size())));
  std::printf("find(77777) -> position %d\n", everything.find(77777));

  // Handing over an array the client filled, with the rule that releases it.
  int* picked_by_hand = new int[3]{1313, 0, 1201};
  TAG_LIST adopted;
  std::printf("SetBuffer -> %d\n",
              adopted.SetBuffer(AM_CALLBACK, picked_by_hand, 3, 0, &release_array, nullptr));
  print("adopted", adopted);
  std::printf("adopted == selection: %s\n", adopted == selection ? "yes" : "no");

  // Arrays from the storage manager and the kernel library go back to them.
  int* persistent = static_cast<int*>(SM_alloc_persistent(2 * sizeof(int)));
  int* kernel = static_cast<int*>(ZQ_MEMORY_alloc(2 * sizeof(int)));
  if (persistent == nullptr || kernel == nullptr) {
    SM_free(persistent);  // both ignore null
    ZQ_MEMORY_free(kernel);
  } else {
    persistent[0] = 1201, persistent[1] = 1313;
    kernel[0] = 1313, kernel[1] = 1201;
    TAG_LIST from_storage_manager, from_kernel;
    from_storage_manager.SetBuffer(AM_PERSISTENT, persistent, 2);
    from_kernel.SetBuffer(AM_KERNEL, kernel, 2);
    std::printf("persistent == kernel: %s\n", from_storage_manager == from_kernel ? "yes" : "no");
  }

  selection.purge();
  std::printf("after purge: %d slot(s)\n", selection.count());
  return 0;  // the other lists release their storage as they go out of scope
}
