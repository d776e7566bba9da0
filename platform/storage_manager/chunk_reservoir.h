// platform/storage_manager/chunk_reservoir.h - 64 KiB chunks carved from
// large reservations of address space, shared by every area.
//
// Mapping each chunk on its own would leave one mapping per chunk in the
// process, and systems cap mappings (65,530 by default on Linux): a large
// workload would start failing allocations. A reservation of kReservationBytes
// holds 512 chunks and is one mapping. A chunk given back returns its pages
// to the system at once, so resident memory falls as areas are freed, and its
// address serves a later chunk; a reservation whose chunks are all given back
// is unmapped.
#pragma once

#include <cstddef>

namespace sm_internal {

constexpr std::size_t kReservationBytes = 32 * 1024 * 1024;

// A chunk-aligned chunk of zeroed pages, or null when the system has none.
void* take_chunk();

// Gives a chunk from take_chunk back; its pages go back to the system.
void give_back_chunk(void* chunk);

// Reservations mapped now: one mapping each.
std::size_t reservation_count();

}  // namespace sm_internal
