// platform/storage_manager/sm_control.cpp - test control over the storage
// manager's test entry.

#include "platform/storage_manager/sm_control.h"

#include <mutex>

#include "platform/storage_manager/sm_testing.h"

namespace sm_control {
namespace {

// An event's kind is cast to a Call: both list the calls in one order.
static_assert(static_cast<int>(Call::init_module) == SM_CALL_INIT_MODULE &&
                  static_cast<int>(Call::create_area) == SM_CALL_CREATE_AREA &&
                  static_cast<int>(Call::alloc_in_area) == SM_CALL_ALLOC_IN_AREA &&
                  static_cast<int>(Call::free_in_area) == SM_CALL_FREE_IN_AREA &&
                  static_cast<int>(Call::free_area) == SM_CALL_FREE_AREA &&
                  static_cast<int>(Call::alloc_persistent) == SM_CALL_ALLOC_PERSISTENT &&
                  static_cast<int>(Call::length) == SM_CALL_LENGTH &&
                  static_cast<int>(Call::validate) == SM_CALL_VALIDATE &&
                  static_cast<int>(Call::free) == SM_CALL_FREE,
              "sm_control::Call and SM_CALL_KIND list the calls in one order");

// All of the control's state sits behind one mutex. The storage manager reads `hooks` through the
// pointer that update_hooks publishes. STATE is allocated once and never freed, so that pointer
// stays valid for the life of the process.
struct STATE {
  std::mutex mutex;
  std::vector<Record> calls;
  bool recording = false;
  FAILURE_PLAN area_failures;
  FAILURE_PLAN persistent_failures;
  AllocationGate gate = nullptr;
  SM_TEST_HOOKS hooks{};
};

// Never destroyed: the storage manager may still call the hooks while this
// program's statics are going away at exit.
STATE& state() {
  static STATE* s = new STATE;
  return *s;
}

// The storage manager calls this before each area or persistent allocation. Any kind other than
// SM_CALL_ALLOC_IN_AREA uses the persistent plan. The plan counts the allocation first, and the
// gate is asked only when the plan lets it through. With fail_area_alloc(2), the first call counts
// 1 and passes, the second counts 2 and fails, and the third counts 3 and passes.
int refuse(int call) {
  STATE& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  const bool area = call == SM_CALL_ALLOC_IN_AREA;
  FAILURE_PLAN& plan = area ? s.area_failures : s.persistent_failures;
  if (plan.next_fails()) return 1;
  return s.gate != nullptr && s.gate(area ? Call::alloc_in_area : Call::alloc_persistent);
}

// The name is copied into a std::string, and a null name becomes empty. Events still arrive while
// recording is off if the hooks are set for a plan or gate; they are dropped here.
void observe(const SM_CALL_EVENT* event) {
  STATE& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.recording) return;
  Record r;
  r.call = static_cast<Call>(event->call);
  r.area = event->area;
  r.size = event->size;
  r.block = event->block;
  r.name = event->name != nullptr ? event->name : "";
  r.flags = event->flags;
  s.calls.push_back(std::move(r));
}

// The hooks go in only while something needs them, so a test or benchmark
// that switches everything off runs on the storage manager untouched.
void update_hooks(STATE& s) {
  // A spent once-plan is not noticed here. The hooks stay set until the next change re-evaluates
  // this.
  const bool needed = s.recording || s.area_failures.active() || s.persistent_failures.active() ||
                      s.gate != nullptr || s.hooks.persistent_extra != 0 ||
                      s.hooks.length_shortfall != 0;
  // Both functions are stored on every update, so the struct is complete before it is published.
  s.hooks.refuse = refuse;
  s.hooks.observe = observe;
  // A null pointer removes the hooks.
  SM_testing()->set_hooks(needed ? &s.hooks : nullptr);
}

// Changes the state under its lock, then sets or removes the hooks.
template <typename CHANGE>
void change(CHANGE what) {
  // update_hooks runs inside the same lock, so two concurrent changes cannot publish out of order.
  STATE& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  what(s);
  update_hooks(s);
}

}  // namespace

// Recording is left as it was. The hooks are removed unless recording is still on.
void reset() {
  change([](STATE& s) {
    s.calls.clear();
    s.area_failures = FAILURE_PLAN();
    s.persistent_failures = FAILURE_PLAN();
    s.gate = nullptr;
    s.hooks.persistent_extra = 0;
    s.hooks.length_shortfall = 0;
  });
}

// The copy is taken under the lock, so the caller may read it while calls keep being recorded.
std::vector<Record> calls() {
  STATE& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.calls;
}

void clear_calls() {
  change([](STATE& s) { s.calls.clear(); });
}

void set_recording(bool on) {
  change([on](STATE& s) { s.recording = on; });
}

bool recording() {
  STATE& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.recording;
}

// FAILURE_PLAN raises a k below 1 to 1. Replacing the plan restarts its count at zero.
void fail_area_alloc(int k, Failure mode) {
  change([k, mode](STATE& s) { s.area_failures = FAILURE_PLAN(k, mode); });
}

void fail_persistent_alloc(int k, Failure mode) {
  change([k, mode](STATE& s) { s.persistent_failures = FAILURE_PLAN(k, mode); });
}

void set_allocation_gate(AllocationGate gate) {
  change([gate](STATE& s) { s.gate = gate; });
}

void set_persistent_extra(std::uint64_t bytes) {
  change([bytes](STATE& s) { s.hooks.persistent_extra = bytes; });
}

void set_length_shortfall(std::uint64_t bytes) {
  change([bytes](STATE& s) { s.hooks.length_shortfall = bytes; });
}

int live_blocks(int area) { return SM_testing()->live_blocks(area); }

int live_persistent_blocks() { return SM_testing()->live_persistent_blocks(); }

// If more areas are live than fit, the call returns a count above the capacity. The vector grows
// to that count and the call is repeated, because areas may be created in between. For example,
// with 70 live areas the first call returns 70, the second fills all 70, and the vector is kept at
// 70.
std::vector<int> live_areas() {
  std::vector<int> ids(64);
  for (;;) {
    const int n = SM_testing()->live_areas(ids.data(), static_cast<int>(ids.size()));
    if (static_cast<std::size_t>(n) <= ids.size()) {
      ids.resize(static_cast<std::size_t>(n));
      return ids;
    }
    ids.resize(static_cast<std::size_t>(n));
  }
}

}  // namespace sm_control
