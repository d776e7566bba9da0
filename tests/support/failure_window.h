// tests/support/failure_window.h - the operation driver's planned
// allocation failures.
//
// A window plans one storage-manager failure for the next few operations.
// A pool asks its area only when its free list is empty, so an area failure
// is planned with one pool drained; when the window closes the plan is
// forgotten and the pool trimmed back to the free blocks it had.
#pragma once

#include <memory>

#include "platform/storage_manager/sm_control.h"
#include "tests/support/driver_arguments.h"
#include "tests/support/pool_access.h"

class FAILURE_WINDOW {
 public:
  FAILURE_WINDOW() = default;
  FAILURE_WINDOW(const FAILURE_WINDOW&) = delete;
  FAILURE_WINDOW& operator=(const FAILURE_WINDOW&) = delete;

  bool is_open() const { return steps_left_ > 0; }
  // True while a pool is drained: its blocks are in use by nobody.
  bool draining() const { return drain_ != nullptr; }

  // pre: !is_open(). Plans the k-th next persistent or area allocation to
  // fail, once or from then on, for one to six operations.
  void open(DRIVER_ARGUMENTS& arguments) {
    const int k = arguments.pick(1, 3);
    const auto mode =
        arguments.pick(0, 1) == 0 ? sm_control::Failure::once : sm_control::Failure::from_then_on;
    if (arguments.pick(0, 1) == 0) {
      sm_control::fail_persistent_alloc(k, mode);
    } else {
      sm_control::fail_area_alloc(k, mode);
      drained_pool_ = all_pools()[static_cast<std::size_t>(arguments.pick(0, 3))];
      free_blocks_before_ = free_block_count(*drained_pool_);
      drain_ = std::make_unique<DRAINED_POOL>(*drained_pool_);
    }
    steps_left_ = arguments.pick(1, 6);
  }

  // pre: is_open(). Counts one operation done; true when that closed the
  // window.
  bool operation_done() {
    if (--steps_left_ > 0) return false;
    sm_control::reset();
    sm_control::set_recording(false);  // the loop reads no log
    if (drain_ != nullptr) {
      drain_.reset();
      trim_pool(*drained_pool_, free_blocks_before_);
    }
    return true;
  }

  // Gives a drained pool its blocks back, untrimmed: for the end of a run.
  void give_back_drained_blocks() { drain_.reset(); }

 private:
  int steps_left_ = 0;
  std::unique_ptr<DRAINED_POOL> drain_;
  FIXED_POOL* drained_pool_ = nullptr;
  int free_blocks_before_ = 0;
};
