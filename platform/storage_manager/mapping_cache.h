// platform/storage_manager/mapping_cache.h - freed mappings kept for reuse,
// and held back long enough to catch a stale double free.
//
// Growth asks for blocks of the same sizes again and again, and a fresh
// mapping costs two system calls and a page fault for each page touched, so
// freed mappings are kept, up to kKeptMappings of them, and found by size.
// A kept mapping serves again only once kQuarantine other mappings were
// freed after it: until then its address is in no registry, so freeing the
// old block again is caught; after that, a stale free of the old address
// frees whichever block holds it now, and cannot be told apart.
//
// Pages of kept mappings stay resident, for the page faults they save, up to
// kResidentBytes in all. A mapping counts its whole length until that
// budget runs short, and from then on the pages it touched, which costs a
// system call to find out. Past the budget, and whenever an area is freed
// (the program giving memory back), their pages go back to the system
// while the addresses stay held. Kept mappings are poisoned while they
// wait.
#pragma once

#include <cstddef>

namespace sm_internal {

constexpr int kKeptMappings = 32768;
constexpr int kQuarantine = 16;
constexpr std::size_t kResidentBytes = 128 * 1024 * 1024;

// A kept mapping of exactly `bytes` out of quarantine, unpoisoned, or null.
void* reuse_mapping(std::size_t bytes);

// Takes a freed mapping; may unmap the oldest kept one to make room.
void keep_mapping(void* base, std::size_t bytes);

// Gives the pages of every kept mapping back to the system.
void release_kept_pages();

// Kept mappings now.
int kept_mapping_count();

}  // namespace sm_internal
