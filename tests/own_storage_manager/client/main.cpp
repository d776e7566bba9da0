// Grows a list past its pooled slots, then checks that the application's
// storage manager served it.

#include <cstdio>

#include "tag_list/tag_list.h"

extern "C" int tiny_storage_manager_calls();

int main() {
  const int calls_at_load = tiny_storage_manager_calls();
  int failures = 0;
  {
    TAG_LIST list;
    for (int tag = 1; tag <= 40; ++tag) failures += list.add(tag) != tag - 1;
    failures += list.find(33) != 32;
  }
  const int calls = tiny_storage_manager_calls();
  std::printf("storage manager calls: %d at load, %d in all\n", calls_at_load, calls);
  if (calls_at_load < 8 || calls <= calls_at_load || failures != 0) {
    std::printf("the list library did not run on the application's storage manager\n");
    return 1;
  }
  return 0;
}
