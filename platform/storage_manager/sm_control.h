// platform/storage_manager/sm_control.h - test control of the storage
// manager.
//
// Tests use this to watch and steer the storage manager that the list library
// loads, the one clients run on: every SM_ call is recorded in order with its
// arguments, allocations can be made to fail, and live blocks are counted per
// area. It is a static library for tests only, over the storage manager's
// test entry (sm_testing.h); it sets hooks only while recording, a planned
// failure, a gate or a length shortfall needs them. Nothing is recorded
// until a test switches recording on, so a program that links this for its
// counts runs on the storage manager untouched. Neither the list library
// nor any installed header includes it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sm_control {

enum class Call {
  init_module,
  create_area,
  alloc_in_area,
  free_in_area,
  free_area,
  alloc_persistent,
  length,
  validate,
  free,
};

// One SM_ call. Fields that a call does not take stay at their defaults.
struct Record {
  Call call;
  int area = 0;                 // create_area: the id returned
  std::uint64_t size = 0;       // alloc_in_area, alloc_persistent
  const void* block = nullptr;  // the block passed, or returned by an alloc
  std::string name;             // create_area
  int flags = 0;                // create_area
};

enum class Failure { once, from_then_on };

// A planned allocation failure: allocations are numbered from 1 as they come,
// the k-th fails, and with from_then_on every later one as well. The control
// keeps one plan for area allocations and one for persistent ones; a test
// that numbers allocations of several kinds as one sequence keeps its own.
class FAILURE_PLAN {
 public:
  FAILURE_PLAN() = default;  // fails nothing, and still counts
  FAILURE_PLAN(long long k, Failure mode)
      : k_(k < 1 ? 1 : k), from_then_on_(mode == Failure::from_then_on) {}

  // Counts the allocation being made now; true when it fails.
  bool next_fails() {
    ++made_;
    return k_ != 0 && (made_ == k_ || (from_then_on_ && made_ > k_));
  }
  // The plan may still fail an allocation.
  bool active() const { return k_ != 0 && (made_ < k_ || from_then_on_); }
  bool reached() const { return k_ != 0 && made_ >= k_; }
  long long allocations() const { return made_; }
  long long k() const { return k_; }  // 0: none planned
  bool from_then_on() const { return from_then_on_; }

 private:
  long long k_ = 0;
  bool from_then_on_ = false;
  long long made_ = 0;
};

// Forgets the recorded calls and any planned failures; recording stays on
// or off as it was. Blocks and areas stay as they are.
void reset();

std::vector<Record> calls();
void clear_calls();
// Recording starts off; a test that reads calls() switches it on first.
void set_recording(bool on);
bool recording();

// The k-th next allocation of that kind (k = 1: the very next one) returns
// null; with from_then_on, so does every later one until reset.
void fail_area_alloc(int k, Failure mode = Failure::once);
void fail_persistent_alloc(int k, Failure mode = Failure::once);

// While set, asked before every area and persistent allocation that no
// planned failure stopped, with its kind (Call::alloc_in_area or
// Call::alloc_persistent): true makes it fail. A test that fails the heap's
// allocations too can so number allocations of every kind as one sequence.
// It runs under this control's lock, so it must not call back in.
// reset() unsets it.
using AllocationGate = bool (*)(Call kind);
void set_allocation_gate(AllocationGate gate);

// Each later persistent block is asked of the storage manager with `bytes`
// more than the caller asked for, so it comes back longer.
void set_persistent_extra(std::uint64_t bytes);
// SM_length then answers `bytes` less than a block really has, as a storage
// manager breaking its contract would: the block looks shorter than asked.
void set_length_shortfall(std::uint64_t bytes);

// Blocks allocated in `area` and not yet freed; 0 for an unknown area.
int live_blocks(int area);
int live_persistent_blocks();
// Areas created and not yet freed, in creation order.
std::vector<int> live_areas();

inline const char* call_name(Call call) {
  switch (call) {
    case Call::init_module: return "SM_init_module";
    case Call::create_area: return "SM_create_area";
    case Call::alloc_in_area: return "SM_alloc_in_area";
    case Call::free_in_area: return "SM_free_in_area";
    case Call::free_area: return "SM_free_area";
    case Call::alloc_persistent: return "SM_alloc_persistent";
    case Call::length: return "SM_length";
    case Call::validate: return "SM_validate";
    case Call::free: return "SM_free";
  }
  return "?";
}

}  // namespace sm_control
