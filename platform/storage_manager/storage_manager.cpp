// platform/storage_manager/storage_manager.cpp - the storage manager's C
// functions: arena areas (areas.h) and persistent blocks (persistent.h),
// safe to call from several threads, each call told to a test's hooks
// (test_hooks.h) once done.
//
// Misuse stops the process with a message naming the call: memory that the
// caller still holds would be corrupted otherwise.

#include <cstdint>

#include "platform/storage_manager/areas.h"
#include "platform/storage_manager/mapping_cache.h"
#include "platform/storage_manager/persistent.h"
#include "platform/storage_manager/sm_base.h"  // kMaxRequest
#include "platform/storage_manager/storage_manager.h"
#include "platform/storage_manager/test_hooks.h"

using namespace sm_internal;

extern "C" {

void SM_init_module(void) { observe(SM_CALL_INIT_MODULE, 0, 0, nullptr); }

int SM_create_area(const char* name, int flags) {
  const int id = create_area();
  observe(SM_CALL_CREATE_AREA, id, 0, nullptr, name, flags);
  return id;
}

void* SM_alloc_in_area(int id, std::uint64_t size) {
  void* block = nullptr;
  if (area_exists(id) && size <= kMaxRequest && !refused(SM_CALL_ALLOC_IN_AREA)) {
    block = alloc_in_area(id, size);
  }
  observe(SM_CALL_ALLOC_IN_AREA, id, size, block);
  return block;
}

void SM_free_in_area(int id, void* block) {
  if (block != nullptr) free_in_area(id, block);  // null is ignored, as by SM_free
  observe(SM_CALL_FREE_IN_AREA, id, 0, block);
}

void SM_free_area(int id) {
  free_area(id);
  // A program freeing an area gives memory back: so do the kept mappings.
  release_kept_pages();
  observe(SM_CALL_FREE_AREA, id, 0, nullptr);
}

void* SM_alloc_persistent(std::uint64_t size) {
  void* block = nullptr;
  if (size <= kMaxRequest && !refused(SM_CALL_ALLOC_PERSISTENT)) {
    const SM_TEST_HOOKS* hooks = current_hooks();
    block = alloc_persistent(hooks != nullptr ? size + hooks->persistent_extra : size);
  }
  observe(SM_CALL_ALLOC_PERSISTENT, 0, size, block);
  return block;
}

int SM_length(const void* block) {
  std::uint64_t usable = block != nullptr ? live_length(block, "SM_length") : 0;
  const SM_TEST_HOOKS* hooks = current_hooks();
  if (hooks != nullptr) {
    usable = usable > hooks->length_shortfall ? usable - hooks->length_shortfall : 0;
  }
  observe(SM_CALL_LENGTH, 0, 0, block);
  return usable > 0x7fffffffULL ? 0x7fffffff : static_cast<int>(usable);
}

int SM_validate(const void* block) {
  const bool valid = block != nullptr && usable_length(block) >= 0;
  observe(SM_CALL_VALIDATE, 0, 0, block);
  return valid ? 1 : 0;
}

void SM_free(void* block) {
  if (block != nullptr) free_persistent(block);
  observe(SM_CALL_FREE, 0, 0, block);
}

}  // extern "C"
