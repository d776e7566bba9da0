// platform/kernel/zq_memory.h - the kernel library's memory functions.
//
// The list library binds ZQ_MEMORY_free by name at run time; clients and
// tests use ZQ_MEMORY_alloc to make arrays that the kernel library owns.
#pragma once

#include <cstddef>

#if defined(_WIN32)
#  if defined(ZQ_BUILDING_LIBRARY)
#    define ZQ_API __declspec(dllexport)
#  else
#    define ZQ_API __declspec(dllimport)
#  endif
#else
#  define ZQ_API __attribute__((visibility("default")))
#endif

extern "C" {

// At least `bytes` bytes, or null.
ZQ_API void* ZQ_MEMORY_alloc(std::size_t bytes);
// Releases a block from ZQ_MEMORY_alloc; null is ignored. Returns 0 on
// success, -1 for a block that this library does not hold.
ZQ_API int ZQ_MEMORY_free(void* block);
// Blocks allocated and not yet freed.
ZQ_API int ZQ_MEMORY_live_blocks(void);

}  // extern "C"
