// platform/storage_manager/sm_base.h - sizes every part of the storage
// manager shares, and how it stops on misuse.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace sm_internal {

constexpr std::uintptr_t kChunkBytes = 64 * 1024;  // size and alignment of a chunk
constexpr std::uintptr_t kPageBytes = 4096;
constexpr std::uintptr_t kHugePageBytes = 2 * 1024 * 1024;  // x86-64's large page
constexpr std::uint64_t kMaxRequest = std::uint64_t{1} << 46;  // larger sizes cannot be had

// Misuse stops the process with a message naming the call: memory that the
// caller still holds would be corrupted otherwise.
[[noreturn]] inline void misuse(const char* call, const char* what, const void* block, int area) {
  std::fprintf(stderr, "storage manager: %s: %s (block %p, area %d)\n", call, what, block, area);
  std::fflush(stderr);
  std::abort();
}

constexpr std::uint64_t round_up(std::uint64_t n, std::uint64_t to) { return (n + to - 1) / to * to; }

}  // namespace sm_internal
