// tag_list/msvc/members.cpp - every member of TAG_LIST, called once each.
//
// Clients built with Microsoft's compiler look for the members under MSVC's
// decorated names. The build compiles this file as a client twice, with GCC
// and with clang for the MSVC ABI, and pairs the one member that each probe_
// function calls under both names (cmake/msvc_exports.cmake): the DLL then
// exports the MSVC name as an alias of the GCC symbol. A member missing here
// has no MSVC name, which the export check reports.
//
// The one difference that an alias cannot bridge: an MSVC constructor returns
// `this`, and callers may use it. So the constructor probes return it too,
// and the DLL, which compiles only them, exports them as its MSVC
// constructors. Private members are paired too (built with
// -fno-access-control) but not exported under MSVC names: no client calls
// them.
//
// No standard header: MSVC's are not at hand where the MSVC-ABI side is built.

#include "tag_list/tag_list.h"

namespace {
struct Place {
  void* at;
};
}  // namespace

// A placement form of our own, since <new> is out of reach.
inline void* operator new(decltype(sizeof 0), Place place) { return place.at; }

extern "C" {

TAG_LIST* probe_construct_default(TAG_LIST* self) { return new (Place{self}) TAG_LIST(); }
TAG_LIST* probe_construct_copy(TAG_LIST* self, const TAG_LIST& other) {
  return new (Place{self}) TAG_LIST(other);
}
TAG_LIST* probe_construct_move(TAG_LIST* self, TAG_LIST& other) {
  return new (Place{self}) TAG_LIST(static_cast<TAG_LIST&&>(other));
}

#if !defined(TAG_LIST_BUILDING_LIBRARY)

void probe_destroy(TAG_LIST& list) { list.~TAG_LIST(); }
void probe_copy_assign(TAG_LIST& list, const TAG_LIST& other) { list = other; }
void probe_move_assign(TAG_LIST& list, TAG_LIST& other) { list = static_cast<TAG_LIST&&>(other); }
void probe_purge(TAG_LIST& list) { list.purge(); }

int probe_add(TAG_LIST& list) { return list.add(1); }
int probe_add_no_check(TAG_LIST& list) { return list.add_no_check(1); }
int probe_add_array(TAG_LIST& list, const int* values) { return list.add(values, 1); }
int probe_add_no_check_array(TAG_LIST& list, const int* values) {
  return list.add_no_check(values, 1);
}
int probe_add_list(TAG_LIST& list, const TAG_LIST& other) { return list.add(other); }
int probe_add_no_check_list(TAG_LIST& list, const TAG_LIST& other) {
  return list.add_no_check(other);
}

int probe_find(const TAG_LIST& list) { return list.find(1); }
int probe_remove(TAG_LIST& list) { return list.remove(1); }
int probe_count(const TAG_LIST& list) { return list.count(); }
int probe_valid_count(const TAG_LIST& list) { return list.valid_count(); }
void probe_reset(const TAG_LIST& list) { list.reset(); }
int probe_next(const TAG_LIST& list) { return list.next(); }

int probe_index_short(const TAG_LIST& list) { return list[static_cast<short>(1)]; }
int probe_index_unsigned_short(const TAG_LIST& list) {
  return list[static_cast<unsigned short>(1)];
}
int probe_index_int(const TAG_LIST& list) { return list[1]; }
int probe_index_unsigned(const TAG_LIST& list) { return list[1u]; }
int probe_index_long(const TAG_LIST& list) { return list[1l]; }
int probe_index_unsigned_long(const TAG_LIST& list) { return list[1ul]; }
const int* probe_array(const TAG_LIST& list) { return list; }

int probe_set_buffer(TAG_LIST& list, int*& array) {
  return list.SetBuffer(AM_CALLER, array, 1, 1, nullptr, nullptr);
}

bool probe_equal(TAG_LIST& list, TAG_LIST& other) { return list == other; }
bool probe_not_equal(TAG_LIST& list, TAG_LIST& other) { return list != other; }
bool probe_const_equal(const TAG_LIST& list, const TAG_LIST& other) { return list == other; }
bool probe_const_not_equal(const TAG_LIST& list, const TAG_LIST& other) { return list != other; }

void probe_alloc_virtual_list(TAG_LIST& list) { list.AllocVirtualList(); }

#endif

}  // extern "C"
