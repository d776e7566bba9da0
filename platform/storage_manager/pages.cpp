// platform/storage_manager/pages.cpp - pages from the system: mmap, or
// VirtualAlloc on Windows.

#include "platform/storage_manager/pages.h"

#include <cstdint>

#include "platform/storage_manager/sm_base.h"
#include "platform/storage_manager/sm_poison.h"

#if defined(_WIN32)
#  include "platform/win32/windows_api.h"
#else
#  include <sys/mman.h>
#endif

namespace sm_internal {

void* map_pages(std::size_t bytes, bool chunk_aligned) {
#if defined(_WIN32)
  // VirtualAlloc's granularity is 64 KiB: its bases are chunk-aligned.
  (void)chunk_aligned;
  return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
#else
  if (!chunk_aligned) {
    void* pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return pages == MAP_FAILED ? nullptr : pages;
  }
  // Over-map by a chunk, then trim to the aligned part.
  const std::size_t span = bytes + kChunkBytes;
  void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t base = (start + kChunkBytes - 1) & ~(kChunkBytes - 1);
  if (base > start) munmap(raw, base - start);
  const std::uintptr_t tail = base + bytes;
  if (start + span > tail) munmap(reinterpret_cast<void*>(tail), start + span - tail);
  return reinterpret_cast<void*>(base);
#endif
}

void unmap_pages(void* base, std::size_t bytes) {
  SM_UNPOISON(base, bytes);  // the addresses may be mapped again
#if defined(_WIN32)
  (void)bytes;
  VirtualFree(base, 0, MEM_RELEASE);
#else
  munmap(base, bytes);
#endif
}

}  // namespace sm_internal
