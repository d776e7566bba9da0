// tests/support/method_arrays.h - arrays made the way a release rule expects.
//
// A test hands a list an array under AM_PERSISTENT, AM_NEW, AM_MALLOC or
// AM_KERNEL only if it came from the matching allocator, and gives it back
// the same way when the list did not take it. AM_CALLBACK and the rules that
// release nothing are each test's own business.
#pragma once

#include <cstdlib>
#include <new>

#include "platform/kernel/zq_memory.h"
#include "storage/storage_manager.h"
#include "tag_list/tag_list.h"

// True for the rules served here.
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
