// storage_manager.h - the storage manager's nine functions and what the list
// library relies on of each. Installed as <tag_list/storage_manager.h>: a
// client includes it to allocate arrays that a list releases with SM_free
// (AM_PERSISTENT), and an application that brings a storage manager of its
// own compiles that library against it.
//
// The list library takes two things from a storage manager: areas, from
// which its four fixed-size pools take their blocks, and persistent blocks,
// which hold the slot arrays of grown lists.
#pragma once

// <stdint.h>, not <cstdint>: a freestanding client (no C++ library) includes
// this too.
#include <stdint.h>

#if defined(_WIN32)
#  if defined(SM_BUILDING_LIBRARY)
#    define SM_API __declspec(dllexport)
#  else
#    define SM_API __declspec(dllimport)
#  endif
#else
#  define SM_API __attribute__((visibility("default")))
#endif

extern "C" {

// ---- Areas, for the pools ----

// May be called any number of times: the pools call it before each area.
SM_API void SM_init_module(void);

// Returns the id of a new area; 0 means that no area could be made. The list
// library passes "VEVI Heap" and 0, once for each pool at load.
SM_API int SM_create_area(const char* name, int flags);

// A pointer-aligned block of at least `size` bytes from `area`, uncleared, or
// null (always null for area 0). The pools ask only when their free lists are
// empty.
SM_API void* SM_alloc_in_area(int area, uint64_t size);

// Releases one block of `area`. The pools give blocks back only at unload.
SM_API void SM_free_in_area(int area, void* block);

// Releases `area` together with every block still in it.
SM_API void SM_free_area(int area);

// ---- Persistent blocks, for grown slot arrays ----

// At least `size` bytes, uncleared, or null when that much cannot be had.
// Ours are 16-aligned; the list library needs 4 (an int array).
SM_API void* SM_alloc_persistent(uint64_t size);

// The usable length in bytes of a live persistent block, at least the size
// asked (ours may answer more, and growth uses every whole slot of it); 0
// for null.
SM_API int SM_length(const void* block);

// 1 for a live persistent block, else 0. The list library calls it after
// SM_length and ignores the answer.
SM_API int SM_validate(const void* block);

// Releases a persistent block. The list library never passes null; ours
// ignores it.
SM_API void SM_free(void* block);

}  // extern "C"
