// The least a storage manager must do for the list library: blocks of at
// least the size asked, pointer-aligned, their length on request.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <tag_list/storage_manager.h>

namespace {

int g_calls = 0;

// The usable length goes in front of each block.
void* with_length(std::uint64_t size) {
  auto* raw = static_cast<std::uint64_t*>(std::malloc(static_cast<std::size_t>(size) + 16));
  if (raw == nullptr) return nullptr;
  raw[0] = size;
  return raw + 2;
}

std::uint64_t* start_of(const void* block) {
  return const_cast<std::uint64_t*>(static_cast<const std::uint64_t*>(block)) - 2;
}

}  // namespace

extern "C" {

int tiny_storage_manager_calls() { return g_calls; }

void SM_init_module() { ++g_calls; }
int SM_create_area(const char*, int) { return ++g_calls; }
void* SM_alloc_in_area(int, std::uint64_t size) { return ++g_calls, with_length(size); }
void SM_free_in_area(int, void*) { ++g_calls; }  // areas keep their blocks until freed
void SM_free_area(int) { ++g_calls; }
void* SM_alloc_persistent(std::uint64_t size) { return ++g_calls, with_length(size); }
int SM_length(const void* block) { return ++g_calls, static_cast<int>(*start_of(block)); }
int SM_validate(const void*) { return ++g_calls, 1; }
void SM_free(void* block) { ++g_calls, std::free(start_of(block)); }

}  // extern "C"
