// platform/storage_manager/persistent.h - persistent blocks: the C heap for
// small ones, mappings of their own for large ones.
#pragma once

#include <cstdint>

namespace sm_internal {

// At least `size` bytes (at most kMaxRequest), 16-aligned, or null.
void* alloc_persistent(std::uint64_t size);

// The usable length of a live persistent block, or -1 for anything else.
std::int64_t usable_length(const void* block);

// As usable_length, stopping (in `call`) on anything but a live block.
std::uint64_t live_length(const void* block, const char* call);

// Releases a block (not null); stops on anything but a live block.
void free_persistent(void* block);

int live_persistent_blocks();

}  // namespace sm_internal
