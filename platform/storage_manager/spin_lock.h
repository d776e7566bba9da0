// platform/storage_manager/spin_lock.h - the storage manager's locks: held
// for a few instructions, so a thread that finds one taken yields instead of
// sleeping.
#pragma once

#include <atomic>
#include <thread>

namespace sm_internal {

class SPIN_LOCK {
 public:
  void lock() {
    while (held_.exchange(true, std::memory_order_acquire)) {
      while (held_.load(std::memory_order_relaxed)) std::this_thread::yield();
    }
  }
  void unlock() { held_.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> held_{false};
};

class GUARD {
 public:
  explicit GUARD(SPIN_LOCK& lock) : lock_(lock) { lock_.lock(); }
  ~GUARD() { lock_.unlock(); }
  GUARD(const GUARD&) = delete;
  GUARD& operator=(const GUARD&) = delete;

 private:
  SPIN_LOCK& lock_;
};

}  // namespace sm_internal
