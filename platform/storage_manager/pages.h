// platform/storage_manager/pages.h - pages from the system.
#pragma once

#include <cstddef>

namespace sm_internal {

// `bytes` (a multiple of the page size) of fresh zeroed pages, read-write;
// chunk-aligned when asked. Null when the system has none.
void* map_pages(std::size_t bytes, bool chunk_aligned);

// Gives pages from map_pages back to the system.
void unmap_pages(void* base, std::size_t bytes);

}  // namespace sm_internal
