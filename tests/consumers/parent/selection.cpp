// selection.cpp - the parent project's module, built on the embedded library.
#include "selection.h"

TAG_LIST first_tags(int n) {
  TAG_LIST tags;
  for (int tag = 1; tag <= n; ++tag) tags.add(tag);
  return tags;
}
