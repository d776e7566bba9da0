// platform/storage_manager/areas.h - arena areas: blocks carved from 64 KiB
// chunks, freed one by one or all at once with their area.
#pragma once

#include <cstdint>

namespace sm_internal {

// The id of a new area, or 0 when every slot holds a live area.
int create_area();

// True while `id` names a live area.
bool area_exists(int id);

// A pointer-aligned block of at least `size` bytes (at most kMaxRequest), or
// null when the area is unknown or the system has no room.
void* alloc_in_area(int id, std::uint64_t size);

// Gives `block` (not null) back to area `id`; stops on anything that is not a
// live block of a live area.
void free_in_area(int id, void* block);

// Releases the area and every block in it; stops on an unknown area.
void free_area(int id);

// Blocks handed out and not given back; 0 for an unknown area.
int area_live_blocks(int id);

// Writes up to `capacity` live area ids, in creation order; returns how many
// areas are live.
int live_area_ids(int* ids, int capacity);

}  // namespace sm_internal
