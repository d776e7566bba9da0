// platform/kernel/zq_memory.cpp - a stand-in for the kernel library's memory.

#include "platform/kernel/zq_memory.h"

#include <cstdlib>
#include <mutex>
#include <unordered_set>

namespace {

struct HEAP {
  std::mutex mutex;
  std::unordered_set<void*> live;
};

// Never destroyed, so calls at process exit still find it.
HEAP& heap() {
  static HEAP* h = new HEAP;
  return *h;
}

}  // namespace

extern "C" {

void* ZQ_MEMORY_alloc(std::size_t bytes) {
  void* block = std::malloc(bytes == 0 ? 1 : bytes);
  if (block == nullptr) return nullptr;
  std::lock_guard<std::mutex> lock(heap().mutex);
  heap().live.insert(block);
  return block;
}

int ZQ_MEMORY_free(void* block) {
  if (block == nullptr) return 0;
  std::lock_guard<std::mutex> lock(heap().mutex);
  if (heap().live.erase(block) == 0) return -1;
  std::free(block);
  return 0;
}

int ZQ_MEMORY_live_blocks(void) {
  std::lock_guard<std::mutex> lock(heap().mutex);
  return static_cast<int>(heap().live.size());
}

}  // extern "C"
