// tests/compile_fail/refused.cpp - uses of a list that must not compile.
//
// Each case is compiled on its own (-DREFUSED_<case>), and the test expects
// the compiler to refuse it with the advice on the line it quotes from
// tag_list.h. Without those refusals each case compiles through the slot
// array conversion and does something else than it seems to.

#include "tag_list/tag_list.h"

#if defined(REFUSED_set_of_lists)
#  include <set>
#endif
#if defined(REFUSED_map_keyed_by_list)
#  include <map>
#endif

void use(TAG_LIST& list, TAG_LIST& other, const TAG_LIST& held) {
#if defined(REFUSED_delete_list)
  delete list;  // frees the slot array under the list
#elif defined(REFUSED_delete_const_list)
  delete held;
#elif defined(REFUSED_delete_array_of_list)
  delete[] list;
#elif defined(REFUSED_less)
  (void)(list < other);  // compares the arrays' addresses
#elif defined(REFUSED_less_equal)
  (void)(list <= held);
#elif defined(REFUSED_greater)
  (void)(held > other);
#elif defined(REFUSED_greater_equal)
  (void)(held >= held);
#elif defined(REFUSED_three_way)
  (void)(list <=> other);
#elif defined(REFUSED_set_of_lists)
  std::set<TAG_LIST> lists;  // equal lists would be two keys
  lists.insert(held);
#elif defined(REFUSED_map_keyed_by_list)
  std::map<TAG_LIST, int> counts;
  counts[held] = 1;
#elif defined(REFUSED_add_offset)
  (void)(list + 1);  // a pointer into the slot array
#elif defined(REFUSED_add_to_offset)
  (void)(2u + held);
#elif defined(REFUSED_add_64_bit_offset)
  (void)(list + sizeof(int));
#elif defined(REFUSED_subtract_offset)
  (void)(held - 1);
#elif defined(REFUSED_subtract_lists)
  (void)(list - other);  // the distance between two arrays
#else
#  error "name a case: -DREFUSED_<case>"
#endif
  (void)list, (void)other, (void)held;
}
