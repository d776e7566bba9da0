// storage/kernel_library.h - the kernel library's release function.
#pragma once

namespace kernel_library {

// The kernel library's file name, as it is loaded on first use.
extern const char* const kFileName;

// Releases an array that the kernel library allocated. The library is loaded
// by name on the first call and never unloaded. Returns false, after writing
// a diagnostic, when the library or its function cannot be found; the array is
// then left unreleased, since nothing else may free it.
bool memory_free(void* array);

}  // namespace kernel_library
