// storage/kernel_library.cpp - binding ZQ_MEMORY_free on first use.

#include "storage/kernel_library.h"

#include "platform/win32/windows_api.h"

namespace kernel_library {

#if defined(_WIN32)
const char* const kFileName = "zqkernel.dll";
#else
const char* const kFileName = "libzqkernel.so";
#endif

namespace {

// The function's own type: calling through any other would be undefined.
// Its result is ignored.
using MEMORY_FREE = int (*)(void*);

// Bound once, never unloaded. A failed binding is retried on the next call,
// so a library that appears later is still found.
MEMORY_FREE bind_memory_free() {
  static MEMORY_FREE bound = nullptr;
  if (bound != nullptr) return bound;
  HMODULE module = LoadLibraryA(kFileName);
  if (module == nullptr) return nullptr;
  FARPROC proc = GetProcAddress(module, "ZQ_MEMORY_free");
  // Through void(*)(): the one function-pointer cast that no compiler flags.
  bound = reinterpret_cast<MEMORY_FREE>(reinterpret_cast<void (*)()>(proc));
  return bound;
}

}  // namespace

bool memory_free(void* array) {
  MEMORY_FREE memory_free_fn = bind_memory_free();
  if (memory_free_fn == nullptr) {
    OutputDebugStringA(
        "ERROR! cannot bind ZQ_MEMORY_free from the kernel library; array not released!");
    return false;
  }
  memory_free_fn(array);
  return true;
}

}  // namespace kernel_library
