// zq_memory.h - the kernel library's memory functions. Installed as
// <tag_list/kernel_memory.h>.
//
// The list library binds ZQ_MEMORY_free by name at run time; clients use
// ZQ_MEMORY_alloc to make arrays that a list releases with AM_KERNEL.
#pragma once

// The C header: a client without a C++ standard library (a freestanding
// MSVC-ABI module, say) includes this too.
#include <stddef.h>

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

// At least `bytes` bytes, 16-aligned, or null.
ZQ_API void* ZQ_MEMORY_alloc(size_t bytes);
// Releases a block from ZQ_MEMORY_alloc; null is ignored. Returns 0 on
// success, or -1, after a message on standard error, for a block that is not
// live (freed twice, or never given out), which is then left alone.
ZQ_API int ZQ_MEMORY_free(void* block);

}  // extern "C"
