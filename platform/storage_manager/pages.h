// platform/storage_manager/pages.h - pages from the system.
#pragma once

#include <cstddef>

namespace sm_internal {

// `bytes` (a multiple of the page size) of fresh zeroed pages, read-write;
// chunk-aligned when asked. Null when the system has none.
void* map_pages(std::size_t bytes, bool chunk_aligned);

// Gives pages from map_pages or reserve_pages back to the system, addresses
// and all.
void unmap_pages(void* base, std::size_t bytes);

// `bytes` of address space, chunk-aligned, whose pages become usable once
// committed. On Linux they are usable at once and aligned to kHugePageBytes,
// backed by huge pages where the system has them when SM_HUGE_PAGES is 1.
void* reserve_pages(std::size_t bytes);

// Makes reserved or released pages usable again, zeroed; false when the
// system has no room.
bool commit_pages(void* base, std::size_t bytes);

// Gives the memory of pages back to the system, keeping their addresses: a
// later touch (Linux) or commit_pages (Windows) gets zeroed pages.
void release_pages(void* base, std::size_t bytes);

// How many of the bytes of mapped pages are resident now; all of them where
// the system does not tell.
std::size_t resident_bytes(void* base, std::size_t bytes);

// True when SM_HUGE_PAGES asked for huge pages, on a system that has them.
bool huge_pages_wanted();

}  // namespace sm_internal
