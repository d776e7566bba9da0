// platform/storage_manager/sm_testing.h - the storage manager's entry for
// tests, which tests reach only through sm_control.h.
//
// The shipped storage manager is the one tests run on: this entry lets a
// test watch calls, refuse allocations and read live-block counts. Until
// hooks are set, each call pays one load and one untaken branch for it.
// Plain C declarations over <stdint.h>: a client without the C++ library
// (the MSVC-ABI test client) includes it too.
#pragma once

#include <stdint.h>

#include "platform/storage_manager/storage_manager.h"

extern "C" {

// Which SM_ call an event reports, in the order of sm_control::Call.
enum SM_CALL_KIND {
  SM_CALL_INIT_MODULE,
  SM_CALL_CREATE_AREA,
  SM_CALL_ALLOC_IN_AREA,
  SM_CALL_FREE_IN_AREA,
  SM_CALL_FREE_AREA,
  SM_CALL_ALLOC_PERSISTENT,
  SM_CALL_LENGTH,
  SM_CALL_VALIDATE,
  SM_CALL_FREE,
};

// One finished call; fields a call does not take are 0.
struct SM_CALL_EVENT {
  int call;  // SM_CALL_KIND
  int area;  // for create_area, the id returned
  uint64_t size;
  const void* block;  // the block passed, or returned by an allocation
  const char* name;   // create_area
  int flags;          // create_area
};

struct SM_TEST_HOOKS {
  // Asked before each area or persistent allocation (call is its kind): a
  // non-zero answer makes the allocation return null.
  int (*refuse)(int call);
  // Told of every call after it is done, outside the storage manager's locks.
  void (*observe)(const SM_CALL_EVENT* event);
  // Persistent allocations ask for this many bytes more than they are given.
  uint64_t persistent_extra;
  // SM_length answers this many bytes less than a block has.
  uint64_t length_shortfall;
};

struct SM_TESTING {
  // Hooks stay in use until replaced; null removes them.
  void (*set_hooks)(const SM_TEST_HOOKS* hooks);
  int (*live_blocks)(int area);  // 0 for an unknown area
  int (*live_persistent_blocks)(void);
  // Writes up to `capacity` live area ids, in creation order; returns how
  // many areas are live.
  int (*live_areas)(int* ids, int capacity);
};

SM_API const SM_TESTING* SM_testing(void);

}  // extern "C"
