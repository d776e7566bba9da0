// examples/client/main.cpp - a client module that keeps the tags of the
// objects it has selected in a TAG_LIST.

#include <cstdio>

#include "tag_list/tag_list.h"

namespace {

void print(const char* title, const TAG_LIST& tags) {
  std::printf("%s: %d slot(s), %d tag(s):", title, tags.count(), tags.valid_count());
  tags.reset();
  for (int tag = tags.next(); tag != 0; tag = tags.next()) std::printf(" %d", tag);
  std::printf("\n");
}

}  // namespace

int main() {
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

  selection.purge();
  std::printf("after purge: %d slot(s)\n", selection.count());
  return 0;
}
