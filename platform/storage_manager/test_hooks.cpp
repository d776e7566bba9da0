// platform/storage_manager/test_hooks.cpp - the hooks a test may set.

#include "platform/storage_manager/test_hooks.h"

#include <atomic>

namespace sm_internal {
namespace {

// Calls read either the old or the new hooks without taking a lock. The release store and acquire
// load make the fields written before set_hooks visible to them.
std::atomic<const SM_TEST_HOOKS*> g_hooks{nullptr};

}  // namespace

void set_hooks(const SM_TEST_HOOKS* hooks) { g_hooks.store(hooks, std::memory_order_release); }

const SM_TEST_HOOKS* current_hooks() { return g_hooks.load(std::memory_order_acquire); }

// Without hooks or without a refuse function, nothing is refused.
bool refused(int call) {
  const SM_TEST_HOOKS* hooks = current_hooks();
  return hooks != nullptr && hooks->refuse != nullptr && hooks->refuse(call) != 0;
}

void observe(int call, int area, std::uint64_t size, const void* block, const char* name,
             int flags) {
  const SM_TEST_HOOKS* hooks = current_hooks();
  if (hooks == nullptr || hooks->observe == nullptr) return;
  // The event lives on this stack frame, so its pointer is valid only while the hook runs.
  const SM_CALL_EVENT event{call, area, size, block, name, flags};
  hooks->observe(&event);
}

}  // namespace sm_internal
