// tests/debugger/natvis_layout.cpp - prints the layout that the debugger
// views rely on, as the library's own headers define it: one line per field,
// "<record>::<field> <offset> <type>".
//
// Built with -fno-access-control to reach TAG_LIST's private handle.
// check_natvis.py compares tag_list.natvis against these lines.

#include <cstddef>
#include <cstdio>

#include "tag_list/virtual_list.h"

namespace {

template <typename T>
const char* type_name();
template <>
const char* type_name<int>() {
  return "int";
}
template <>
const char* type_name<unsigned int>() {
  return "unsigned int";
}
template <>
const char* type_name<int*>() {
  return "int*";
}
template <>
const char* type_name<VIRTUAL_LIST*>() {
  return "VIRTUAL_LIST*";
}

}  // namespace

#define PRINT_FIELD(record, field)                                         \
  std::printf("%s::%s %zu %s\n", #record, #field, offsetof(record, field), \
              type_name<decltype(record::field)>())

int main() {
  PRINT_FIELD(TAG_LIST, list_);
  PRINT_FIELD(VIRTUAL_LIST, high_index);
  PRINT_FIELD(VIRTUAL_LIST, cursor);
  PRINT_FIELD(VIRTUAL_LIST, capacity);
  PRINT_FIELD(VIRTUAL_LIST, n_valid);
  PRINT_FIELD(VIRTUAL_LIST, slots);
  PRINT_FIELD(VIRTUAL_LIST, method);
  return 0;
}
