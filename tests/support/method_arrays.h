// tests/support/method_arrays.h - arrays made the way a release rule expects.
//
// A test hands a list an array under AM_PERSISTENT, AM_NEW, AM_MALLOC or
// AM_KERNEL only if it came from the matching allocator, and gives it back
// the same way when the list did not take it. METHOD_ARRAYS serves every
// rule, AM_CALLBACK and the rules that release nothing included.
#pragma once

#include <cstdlib>
#include <memory>
#include <new>
#include <set>
#include <utility>
#include <vector>

#include "platform/kernel/zq_memory.h"
#include "platform/storage_manager/storage_manager.h"
#include "tag_list/tag_list.h"
#include "tests/support/release_recorder.h"

// True for the rules served by an allocator.
inline bool has_allocator(unsigned int method) {
  return method == AM_PERSISTENT || method == AM_NEW || method == AM_MALLOC || method == AM_KERNEL;
}

// pre: has_allocator(method). `size` ints, or null when the allocator has none.
inline int* allocate_for(unsigned int method, int size) {
  const std::size_t bytes = static_cast<std::size_t>(size) * sizeof(int);
  switch (method) {
    case AM_PERSISTENT: return static_cast<int*>(SM_alloc_persistent(bytes));
    case AM_NEW: return static_cast<int*>(::operator new(bytes, std::nothrow));
    case AM_MALLOC: return static_cast<int*>(std::malloc(bytes));
    default: return static_cast<int*>(ZQ_MEMORY_alloc(bytes));
  }
}

// pre: has_allocator(method), and `array` came from allocate_for(method, ...).
inline void release_by(unsigned int method, int* array) {
  switch (method) {
    case AM_PERSISTENT: SM_free(array); break;
    case AM_NEW: ::operator delete(array); break;
    case AM_MALLOC: std::free(array); break;
    default: ZQ_MEMORY_free(array); break;
  }
}

// Arrays for SetBuffer under any rule. An AM_CALLBACK array is released by
// RELEASE_RECORDER::record, with releases() as its data; an array under a
// rule that releases nothing (AM_CALLER, or a method outside AllocationMethod)
// stays this object's, so the object must outlive every list holding one.
class METHOD_ARRAYS {
 public:
  METHOD_ARRAYS() {
    releases_.then = [this](void* array) { free_callback_array(array); };
  }
  METHOD_ARRAYS(const METHOD_ARRAYS&) = delete;
  METHOD_ARRAYS& operator=(const METHOD_ARRAYS&) = delete;

  // An array of `size` ints that `method` can release, or null when its
  // allocator has none.
  int* make(unsigned int method, int size) {
    if (has_allocator(method)) return allocate_for(method, size);
    const auto count = static_cast<std::size_t>(size);
    if (method == AM_CALLBACK) {
      int* array = new int[count];
      callback_arrays_.insert(array);
      return array;
    }
    own_.emplace_back(std::make_unique<int[]>(count), size);
    return own_.back().first.get();
  }

  // Gives back an array that no list took; one of this object's own stays
  // until free_unused or the end.
  void release_unadopted(unsigned int method, int* array) {
    if (has_allocator(method)) {
      release_by(method, array);
    } else if (method == AM_CALLBACK) {
      free_callback_array(array);
    }
  }

  // The data of the release callback of AM_CALLBACK arrays.
  RELEASE_RECORDER* releases() { return &releases_; }

  int live_callback_arrays() const { return static_cast<int>(callback_arrays_.size()); }
  // True once a release callback came for an array that is not live here.
  bool foreign_release() const { return foreign_release_; }

  // Frees this object's own arrays for which in_use(array, size) is false.
  template <class IN_USE>
  void free_unused(IN_USE in_use) {
    std::vector<std::pair<std::unique_ptr<int[]>, int>> kept;
    for (auto& owned : own_) {
      if (in_use(owned.first.get(), owned.second)) kept.push_back(std::move(owned));
    }
    own_ = std::move(kept);
  }

 private:
  std::vector<std::pair<std::unique_ptr<int[]>, int>> own_;  // array, size
  std::set<void*> callback_arrays_;
  bool foreign_release_ = false;
  RELEASE_RECORDER releases_;

  void free_callback_array(void* array) {
    if (callback_arrays_.erase(array) == 0) {
      foreign_release_ = true;  // not ours, or released twice
      return;
    }
    delete[] static_cast<int*>(array);
  }
};
