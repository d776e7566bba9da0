// platform/kernel/zq_memory.cpp - the kernel library's memory: the C heap,
// with a header in front of each block that catches a double or foreign free.

#include "platform/kernel/zq_control.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr std::uint64_t kLiveMagic = 0x5a514b45524e454cULL;

// Just before the caller's bytes.
struct BLOCK_HEADER {
  std::uint64_t check;  // kLiveMagic ^ the block's address while live, else 0
  std::uint64_t bytes;
};
static_assert(sizeof(BLOCK_HEADER) == 16, "keeps the caller's bytes 16-aligned");

std::atomic<int> g_live{0};

// Of an address, not a pointer: nothing is read through it.
std::uint64_t check_word(std::uintptr_t block) { return kLiveMagic ^ block; }

}  // namespace

extern "C" {

void* ZQ_MEMORY_alloc(std::size_t bytes) {
  if (bytes > SIZE_MAX / 2) return nullptr;
  auto* header = static_cast<BLOCK_HEADER*>(std::malloc(sizeof(BLOCK_HEADER) + bytes));
  if (header == nullptr) return nullptr;
  void* block = header + 1;
  header->check = check_word(reinterpret_cast<std::uintptr_t>(block));
  header->bytes = bytes;
  g_live.fetch_add(1, std::memory_order_relaxed);
  return block;
}

int ZQ_MEMORY_free(void* block) {
  if (block == nullptr) return 0;
  BLOCK_HEADER* header = static_cast<BLOCK_HEADER*>(block) - 1;
  // Cleared as it is tested: of two threads freeing the block at once, only
  // one passes, so the heap never frees it twice. (The other may read the
  // header after it was freed: that narrows the harm, it promises no
  // message.)
  std::uint64_t expected = check_word(reinterpret_cast<std::uintptr_t>(block));
  if (!__atomic_compare_exchange_n(&header->check, &expected, 0, false, __ATOMIC_ACQ_REL,
                                   __ATOMIC_RELAXED)) {
    std::fprintf(stderr, "kernel library: ZQ_MEMORY_free of %p, which is not a live block\n",
                 block);
    return -1;
  }
  g_live.fetch_sub(1, std::memory_order_relaxed);
  std::free(header);
  return 0;
}

int ZQ_MEMORY_live_blocks(void) { return g_live.load(std::memory_order_relaxed); }

}  // extern "C"
