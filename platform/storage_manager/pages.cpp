// platform/storage_manager/pages.cpp - pages from the system: mmap and
// madvise, or VirtualAlloc and VirtualFree on Windows.

#include "platform/storage_manager/pages.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/storage_manager/sm_base.h"
#include "platform/storage_manager/sm_poison.h"

#if defined(_WIN32)
#  include "platform/win32/windows_api.h"
#else
#  include <sys/mman.h>
#endif

namespace sm_internal {
namespace {

#if !defined(_WIN32)
// Over-maps by `align`, then trims to the aligned part.
void* map_aligned(std::size_t bytes, std::size_t align, int flags) {
  // Maps `align` extra bytes so an aligned start always lies inside; with align 64 KiB and mmap
  // returning 0x13000, base rounds up to 0x20000, the 0xD000-byte head is unmapped, and so are the
  // 0x3000 bytes past base + bytes. The mask rounding holds only when `align` is a power of two.
  const std::size_t span = bytes + align;
  void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, flags, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t base = (start + align - 1) & ~(std::uintptr_t{align} - 1);
  if (base > start) munmap(raw, base - start);
  const std::uintptr_t tail = base + bytes;
  if (start + span > tail) munmap(reinterpret_cast<void*>(tail), start + span - tail);
  return reinterpret_cast<void*>(base);
}

constexpr int kPrivate = MAP_PRIVATE | MAP_ANONYMOUS;
#endif

}  // namespace

void* map_pages(std::size_t bytes, bool chunk_aligned) {
#if defined(_WIN32)
  // VirtualAlloc's granularity is 64 KiB: its bases are chunk-aligned.
  (void)chunk_aligned;
  // Alignment is ignored here: every VirtualAlloc base already falls on its 64 KiB granularity.
  return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
#else
  if (chunk_aligned) return map_aligned(bytes, kChunkBytes, kPrivate);
  void* pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, kPrivate, -1, 0);
  return pages == MAP_FAILED ? nullptr : pages;
#endif
}

void unmap_pages(void* base, std::size_t bytes) {
  SM_UNPOISON(base, bytes);  // the addresses may be mapped again
#if defined(_WIN32)
  (void)bytes;
  // MEM_RELEASE takes size 0 and frees the whole region VirtualAlloc returned, so `base` must be a
  // base it handed out.
  VirtualFree(base, 0, MEM_RELEASE);
#else
  munmap(base, bytes);
#endif
}

std::size_t resident_bytes(void* base, std::size_t bytes) {
#if defined(_WIN32)
  (void)base;
  return bytes;
#else
  constexpr std::size_t kPagesAtOnce = 512;
  unsigned char resident[kPagesAtOnce];
  std::size_t total = 0;
  auto* at = static_cast<unsigned char*>(base);
  for (std::size_t done = 0; done < bytes;) {
    // Each mincore call covers at most 512 pages and fills one byte per page; bit 0 of each byte
    // is set when that page is resident.
    const std::size_t pages = std::min(kPagesAtOnce, (bytes - done) / kPageBytes);
    // When the system will not tell, the whole length is returned as an upper bound.
    if (mincore(at + done, pages * kPageBytes, resident) != 0) return bytes;
    for (std::size_t i = 0; i < pages; ++i) total += (resident[i] & 1u) * kPageBytes;
    done += pages * kPageBytes;
  }
  return total;
#endif
}

bool huge_pages_wanted() {
#if defined(MADV_HUGEPAGE)
  // The environment is read once, on first call, and the static initialiser runs on one thread
  // only; a later change to SM_HUGE_PAGES has no effect.
  static const bool wanted = [] {
    const char* setting = std::getenv("SM_HUGE_PAGES");
    return setting != nullptr && std::strcmp(setting, "1") == 0;
  }();
  return wanted;
#else
  return false;
#endif
}

void* reserve_pages(std::size_t bytes) {
#if defined(_WIN32)
  // Windows has no mapping limit to spare, but commits on demand.
  return VirtualAlloc(nullptr, bytes, MEM_RESERVE, PAGE_READWRITE);
#else
  // Address space only: nothing is charged until a page is touched.
  void* base = map_aligned(bytes, kHugePageBytes, kPrivate | MAP_NORESERVE);
#  if defined(MADV_HUGEPAGE)
  if (base != nullptr && huge_pages_wanted()) madvise(base, bytes, MADV_HUGEPAGE);
#  endif
  return base;
#endif
}

bool commit_pages(void* base, std::size_t bytes) {
#if defined(_WIN32)
  return VirtualAlloc(base, bytes, MEM_COMMIT, PAGE_READWRITE) != nullptr;
#else
  (void)base;
  (void)bytes;
  // Private anonymous pages need no commit on Linux: the first touch faults in a zeroed page.
  return true;
#endif
}

void release_pages(void* base, std::size_t bytes) {
#if defined(_WIN32)
  VirtualFree(base, bytes, MEM_DECOMMIT);
#else
  // On private anonymous pages, MADV_DONTNEED drops their contents, and the next touch reads
  // zeros.
  madvise(base, bytes, MADV_DONTNEED);
#endif
}

}  // namespace sm_internal
