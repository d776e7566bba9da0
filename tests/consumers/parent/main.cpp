// main.cpp - the parent project's program: a list past 32 tags, so that the
// library reaches its storage manager beside it.
#include <cstdio>

#include "selection.h"
#include "tag_list/version.h"

int main() {
  const TAG_LIST tags = first_tags(40);
  const bool right = tags.valid_count() == 40 && tags.find(33) == 32;
  std::printf("tag_list %d: %d tags, %s\n", TAG_LIST_VERSION_MAJOR, tags.valid_count(),
              right ? "as expected" : "WRONG");
  return right ? 0 : 1;
}
