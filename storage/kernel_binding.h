// storage/kernel_binding.h - the kernel library's release function, bound
// by name on first use.
#pragma once

namespace tag_list::storage {

// ZQ_MEMORY_free of one kernel library, bound on the first release: the
// library is loaded by name and never unloaded.
class MEMORY_RELEASE {
 public:
  constexpr explicit MEMORY_RELEASE(const char* file_name) : file_name_(file_name) {}

  // Releases an array that the kernel library allocated. Returns false, after
  // writing a diagnostic, when the library or its function cannot be found;
  // the array is then left unreleased, since nothing else may free it. A
  // failed binding is tried again on the next call.
  bool release(void* array);

 private:
  using MEMORY_FREE = int (*)(void*);  // its own type; the result is ignored

  const char* file_name_;
  MEMORY_FREE memory_free_ = nullptr;
};

// Releases `array` through the application's kernel library.
bool kernel_memory_free(void* array);

}  // namespace tag_list::storage
