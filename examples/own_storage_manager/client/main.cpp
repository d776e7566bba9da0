// Grows a list past its pooled slots and hands another an array of
// persistent storage, then checks that the application's storage manager
// served both: the pools' blocks came from its areas, and both slot arrays
// went back to it when the lists were destroyed.

#include <cstdio>

#include <tag_list/storage_manager.h>
#include <tag_list/tag_list.h>

// The example storage manager's counts of its blocks not yet freed.
extern "C" int malloc_storage_manager_area_blocks(void);
extern "C" int malloc_storage_manager_persistent_blocks(void);

namespace {

// The number of failed expectations.
int grow_and_adopt() {
  int failures = 0;
  TAG_LIST grown;
  for (int tag = 1; tag <= 40; ++tag) failures += grown.add(tag) != tag - 1;
  failures += grown.find(33) != 32;

  int* array = static_cast<int*>(SM_alloc_persistent(4 * sizeof(int)));
  if (array == nullptr) return failures + 1;
  for (int slot = 0; slot < 4; ++slot) array[slot] = 100 + slot;
  TAG_LIST adopted;
  // A SetBuffer that fails leaves the array with the caller.
  if (adopted.SetBuffer(AM_PERSISTENT, array, 4) < 0) {
    SM_free(array);
    return failures + 1;
  }
  failures += adopted.find(102) != 2;

  const int persistent = malloc_storage_manager_persistent_blocks();
  std::printf("in use: %d area blocks, %d persistent blocks\n",
              malloc_storage_manager_area_blocks(), persistent);
  failures += persistent != 2;  // the grown array and the adopted one
  failures += malloc_storage_manager_area_blocks() == 0;
  return failures;
}

}  // namespace

int main() {
  int failures = grow_and_adopt();
  const int persistent = malloc_storage_manager_persistent_blocks();
  std::printf("after the lists: %d persistent blocks\n", persistent);
  failures += persistent != 0;
  if (failures != 0) {
    std::printf("%d expectations failed: the list library did not run on this storage manager\n",
                failures);
    return 1;
  }
  std::printf("the list library ran on the application's storage manager\n");
  return 0;
}
