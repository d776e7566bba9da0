// tag_list/scratch.h - a scratch array for the length of one call.
#pragma once

#include <new>

#include "base/check.h"

// pre: n > 0.
// n ints, on the stack when they fit in kStackEntries (4 KiB, well within
// any thread's stack), otherwise from the heap. data() is null when the heap
// has none; nothing is initialised.
class SCRATCH {
 public:
  static constexpr int kStackEntries = 1024;

  explicit SCRATCH(int n)
      : data_(n <= kStackEntries ? stack_ : new (std::nothrow) int[static_cast<unsigned>(n)]) {
    TAG_LIST_ASSERT(n > 0, "callers refuse empty input before asking for scratch");
  }
  ~SCRATCH() {
    if (data_ != stack_) delete[] data_;
  }

  SCRATCH(const SCRATCH&) = delete;
  SCRATCH& operator=(const SCRATCH&) = delete;

  int* data() const { return data_; }

 private:
  int stack_[kStackEntries];
  int* data_;
};
