// platform/storage_manager/sm_testing.cpp - the storage manager's entry for
// tests: hooks, and counts of what is live.

#include "platform/storage_manager/sm_testing.h"

#include "platform/storage_manager/areas.h"
#include "platform/storage_manager/persistent.h"
#include "platform/storage_manager/test_hooks.h"

namespace {

const SM_TESTING g_testing{sm_internal::set_hooks, sm_internal::area_live_blocks,
                           sm_internal::live_persistent_blocks, sm_internal::live_area_ids};

}  // namespace

extern "C" const SM_TESTING* SM_testing(void) { return &g_testing; }
