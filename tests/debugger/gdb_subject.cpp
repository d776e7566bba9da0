// tests/debugger/gdb_subject.cpp - lists of every shape for gdb to print.
//
// gdb stops in inspect(), whose parameters the test prints. The program
// links the library like any client.

#include "tag_list/tag_list.h"

// Out of line and with a side effect, so that gdb finds it and its
// parameters at -O2 too.
extern "C" __attribute__((noinline)) int inspect(const TAG_LIST& fresh, const TAG_LIST& holed,
                                                 const TAG_LIST& packed, const TAG_LIST& emptied,
                                                 const TAG_LIST& indexed) {
  return fresh.count() + holed.count() + packed.count() + emptied.count() + indexed.count();
}

int main() {
  TAG_LIST fresh;
  TAG_LIST holed;
  for (int tag : {11, 22, 33, -44}) holed.add(tag);
  holed.remove(22);
  TAG_LIST packed;
  for (int tag : {1201, 1207, 1313}) packed.add(tag);
  TAG_LIST emptied;
  emptied.add(5);
  emptied.remove(5);
  // Past 32 slots: a persistent array and an index; every tenth tag removed.
  TAG_LIST indexed;
  for (int tag = 1; tag <= 3000; ++tag) indexed.add(tag);
  for (int tag = 10; tag <= 3000; tag += 10) indexed.remove(tag);
  return inspect(fresh, holed, packed, emptied, indexed) == 3000 + 3 + 4 + 1 ? 0 : 1;
}
