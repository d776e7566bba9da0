// storage/storage_manager.h - the application's storage manager, as used here.
//
// The storage manager is a separate library of the application, linked by
// name. The list library uses it for two things only: areas, from which the
// fixed-size pools take their blocks, and persistent blocks, which hold the
// slot arrays of grown lists (declared in the header clients see too).
#pragma once

#include <cstdint>

#include "platform/storage_manager/storage_manager.h"

extern "C" {

// May be called any number of times; the pools call it before each area.
SM_API void SM_init_module(void);

// Returns the id of a new area; 0 means that no area could be made.
SM_API int SM_create_area(const char* name, int flags);

// A pointer-aligned block of at least `size` bytes from `area`, uncleared, or
// null. Blocks go back to their area one by one, or all at once with it.
SM_API void* SM_alloc_in_area(int area, std::uint64_t size);
SM_API void SM_free_in_area(int area, void* block);
SM_API void SM_free_area(int area);

}  // extern "C"
