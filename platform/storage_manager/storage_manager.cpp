// platform/storage_manager/storage_manager.cpp - a recording, checking
// stand-in for the application's storage manager.
//
// Areas know their live blocks, so freeing an area releases what is still in
// use. Persistent blocks carry a header in front of the caller's bytes that
// records the usable length and a check word. Every free is checked: a block
// that is not live in the area (or not a live persistent block) stops the
// process with a message, since it means the library has a bug.

#include "storage/storage_manager.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <unordered_set>

#include "platform/storage_manager/sm_control.h"

namespace {

using sm_control::Call;
using sm_control::Failure;
using sm_control::Record;

constexpr std::uint64_t kPersistentMagic = 0x5045525349535421ULL;  // "PERSIST!"
constexpr std::uint64_t kPersistentRounding = 16;

struct PERSISTENT_HEADER {
  std::uint64_t magic;
  std::uint64_t usable;  // bytes after the header
};
static_assert(sizeof(PERSISTENT_HEADER) % 16 == 0, "keeps the caller's bytes 16-aligned");

struct FAILURE_PLAN {
  int countdown = 0;  // allocations to go before the failing one; 0: none planned
  bool from_then_on = false;
  bool failing = false;  // from_then_on reached

  // Decides whether the allocation being made now fails.
  bool next_fails() {
    if (failing) return true;
    if (countdown == 0) return false;
    if (--countdown > 0) return false;
    failing = from_then_on;
    return true;
  }
  void plan(int k, Failure mode) {
    countdown = k < 1 ? 1 : k;
    from_then_on = mode == Failure::from_then_on;
    failing = false;
  }
};

struct STATE {
  std::mutex mutex;
  std::vector<Record> calls;
  bool recording = true;
  int next_area = 1;
  std::map<int, std::unordered_set<void*>> areas;  // ordered: creation order
  std::unordered_set<void*> persistent;
  FAILURE_PLAN area_failures;
  FAILURE_PLAN persistent_failures;
  sm_control::AllocationGate gate = nullptr;
  std::uint64_t persistent_extra = 0;
  std::uint64_t length_shortfall = 0;

  bool gate_fails(Call kind) const { return gate != nullptr && gate(kind); }

  void record(Record r) {
    if (recording) calls.push_back(std::move(r));
  }
};

// Never destroyed: the list library may still call in while this library's
// own statics would be going away at process exit.
STATE& state() {
  static STATE* s = new STATE;
  return *s;
}

[[noreturn]] void misuse(const char* what, const void* block, int area) {
  std::fprintf(stderr, "storage manager: %s (block %p, area %d)\n", what, block, area);
  std::abort();
}

Record make(Call call) {
  Record r;
  r.call = call;
  return r;
}

PERSISTENT_HEADER* header_of(const void* block) {
  auto* bytes = static_cast<const unsigned char*>(block) - sizeof(PERSISTENT_HEADER);
  return reinterpret_cast<PERSISTENT_HEADER*>(const_cast<unsigned char*>(bytes));
}

}  // namespace

extern "C" {

void SM_init_module(void) {
  STATE& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.record(make(Call::init_module));
}

int SM_create_area(const char* name, int flags) {
  STATE& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  const int id = s.next_area++;
  s.areas[id];
  Record r = make(Call::create_area);
  r.area = id;
  r.name = name != nullptr ? name : "";
  r.flags = flags;
  s.record(std::move(r));
  return id;
}

void* SM_alloc_in_area(int area, std::uint64_t size) {
  STATE& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  void* block = nullptr;
  auto found = s.areas.find(area);
  if (found != s.areas.end() && !s.area_failures.next_fails() &&
      !s.gate_fails(Call::alloc_in_area)) {
    block = std::malloc(size == 0 ? 1 : static_cast<std::size_t>(size));
    if (block != nullptr) found->second.insert(block);
  }
  Record r = make(Call::alloc_in_area);
  r.area = area;
  r.size = size;
  r.block = block;
  s.record(std::move(r));
  return block;
}

void SM_free_in_area(int area, void* block) {
  STATE& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto found = s.areas.find(area);
  if (found == s.areas.end() || found->second.erase(block) == 0) {
    misuse("SM_free_in_area of a block that is not live in the area", block, area);
  }
  Record r = make(Call::free_in_area);
  r.area = area;
  r.block = block;
  s.record(std::move(r));
  std::free(block);
}

void SM_free_area(int area) {
  STATE& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto found = s.areas.find(area);
  if (found == s.areas.end()) misuse("SM_free_area of an unknown area", nullptr, area);
  for (void* block : found->second) std::free(block);
  s.areas.erase(found);
  Record r = make(Call::free_area);
  r.area = area;
  s.record(std::move(r));
}

void* SM_alloc_persistent(std::uint64_t size) {
  STATE& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  void* block = nullptr;
  if (!s.persistent_failures.next_fails() && !s.gate_fails(Call::alloc_persistent)) {
    const std::uint64_t rounded =
        (size + kPersistentRounding - 1) / kPersistentRounding * kPersistentRounding;
    const std::uint64_t usable = rounded + s.persistent_extra;
    auto* raw = static_cast<PERSISTENT_HEADER*>(
        std::malloc(static_cast<std::size_t>(sizeof(PERSISTENT_HEADER) + usable)));
    if (raw != nullptr) {
      raw->magic = kPersistentMagic;
      raw->usable = usable;
      block = raw + 1;
      s.persistent.insert(block);
    }
  }
  Record r = make(Call::alloc_persistent);
  r.size = size;
  r.block = block;
  s.record(std::move(r));
  return block;
}

int SM_length(const void* block) {
  STATE& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.persistent.count(const_cast<void*>(block)) == 0) {
    misuse("SM_length of a block that is not a live persistent block", block, 0);
  }
  Record r = make(Call::length);
  r.block = block;
  s.record(std::move(r));
  const std::uint64_t real = header_of(block)->usable;
  const std::uint64_t usable = real > s.length_shortfall ? real - s.length_shortfall : 0;
  return usable > 0x7fffffffULL ? 0x7fffffff : static_cast<int>(usable);
}

int SM_validate(const void* block) {
  STATE& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  Record r = make(Call::validate);
  r.block = block;
  s.record(std::move(r));
  return s.persistent.count(const_cast<void*>(block)) != 0 &&
         header_of(block)->magic == kPersistentMagic;
}

void SM_free(void* block) {
  STATE& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.persistent.erase(block) == 0) {
    misuse("SM_free of a block that is not a live persistent block", block, 0);
  }
  Record r = make(Call::free);
  r.block = block;
  s.record(std::move(r));
  header_of(block)->magic = 0;
  std::free(header_of(block));
}

}  // extern "C"

namespace sm_control {

void reset() {
  STATE& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.calls.clear();
  s.recording = true;
  s.area_failures = FAILURE_PLAN{};
  s.persistent_failures = FAILURE_PLAN{};
  s.gate = nullptr;
  s.persistent_extra = 0;
  s.length_shortfall = 0;
}

std::vector<Record> calls() {
  STATE& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.calls;
}

void clear_calls() {
  STATE& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.calls.clear();
}

void set_recording(bool on) {
  STATE& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.recording = on;
}

void fail_area_alloc(int k, Failure mode) {
  STATE& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.area_failures.plan(k, mode);
}

void fail_persistent_alloc(int k, Failure mode) {
  STATE& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.persistent_failures.plan(k, mode);
}

void set_allocation_gate(AllocationGate gate) {
  STATE& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.gate = gate;
}

void set_persistent_extra(std::uint64_t bytes) {
  STATE& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.persistent_extra = bytes;
}

void set_length_shortfall(std::uint64_t bytes) {
  STATE& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.length_shortfall = bytes;
}

int live_blocks(int area) {
  STATE& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto found = s.areas.find(area);
  return found == s.areas.end() ? 0 : static_cast<int>(found->second.size());
}

int live_persistent_blocks() {
  STATE& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return static_cast<int>(s.persistent.size());
}

std::vector<int> live_areas() {
  STATE& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  std::vector<int> ids;
  for (const auto& entry : s.areas) ids.push_back(entry.first);
  return ids;
}

}  // namespace sm_control
