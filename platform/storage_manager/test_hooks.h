// platform/storage_manager/test_hooks.h - the hooks a test may set through
// SM_testing(): one load and an untaken branch per call while none are set.
#pragma once

#include <cstdint>

#include "platform/storage_manager/sm_testing.h"

namespace sm_internal {

void set_hooks(const SM_TEST_HOOKS* hooks);
// The hooks in use, or null.
const SM_TEST_HOOKS* current_hooks();

// True when a test makes this allocation (`call`, an SM_CALL_KIND) fail.
bool refused(int call);

// Tells a test of a finished call; outside every lock of the storage manager.
void observe(int call, int area, std::uint64_t size, const void* block, const char* name = nullptr,
             int flags = 0);

}  // namespace sm_internal
