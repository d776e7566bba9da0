// platform/storage_manager/mapping_cache.h - freed mappings kept for reuse.
//
// Growth asks for blocks of the same size again and again, and a fresh
// mapping costs two system calls and its page faults, so a few freed
// mappings are kept. Bounded, so that a long-running program keeps at most
// kCachedBytes of them. Kept mappings are poisoned while they wait.
#pragma once

#include <cstddef>

namespace sm_internal {

// A kept mapping of exactly `bytes`, unpoisoned, or null.
// pre: the registry's lock is held.
void* reuse_mapping(std::size_t bytes);

// Keeps a freed mapping, poisoned, while there is room; false when full.
// pre: the registry's lock is held.
bool keep_mapping(void* base, std::size_t bytes);

}  // namespace sm_internal
