// storage_manager/storage_manager.h - the storage manager's persistent
// blocks, for clients that hand a list an array to release with SM_free
// (AM_PERSISTENT).
#pragma once

#include <cstdint>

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

// At least `size` bytes, 16-aligned and uncleared, or null when that much
// cannot be had. SM_length answers the usable length, which may be more than
// was asked (0 for null); SM_validate answers 1 for a live block, else 0.
SM_API void* SM_alloc_persistent(std::uint64_t size);
SM_API int SM_length(const void* block);
SM_API int SM_validate(const void* block);
// Releases a persistent block; null is ignored.
SM_API void SM_free(void* block);

}  // extern "C"
