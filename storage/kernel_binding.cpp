// storage/kernel_binding.cpp - binding ZQ_MEMORY_free on first use.

#include "storage/kernel_binding.h"

#include "platform/win32/windows_api.h"

namespace tag_list::storage {

bool MEMORY_RELEASE::release(void* array) {
  if (memory_free_ == nullptr) {
    HMODULE module = LoadLibraryA(file_name_);
    FARPROC proc = module != nullptr ? GetProcAddress(module, "ZQ_MEMORY_free") : nullptr;
    // Through void(*)(): the one function-pointer cast that no compiler flags.
    memory_free_ = reinterpret_cast<MEMORY_FREE>(reinterpret_cast<void (*)()>(proc));
  }
  if (memory_free_ == nullptr) {
    OutputDebugStringA(
        "ERROR! cannot bind ZQ_MEMORY_free from the kernel library; array not released!");
    return false;
  }
  memory_free_(array);
  return true;
}

namespace {

#if defined(_WIN32)
constexpr char kKernelFileName[] = "zqkernel.dll";
#else
// The run-time name, which an installation without development files has too.
constexpr char kKernelFileName[] = "libzqkernel.so.1";
#endif

// Constant-initialised, so usable even from another static's constructor.
MEMORY_RELEASE g_kernel_memory(kKernelFileName);

}  // namespace

bool kernel_memory_free(void* array) { return g_kernel_memory.release(array); }

}  // namespace tag_list::storage
