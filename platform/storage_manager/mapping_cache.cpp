// platform/storage_manager/mapping_cache.cpp - freed mappings kept for reuse.

#include "platform/storage_manager/mapping_cache.h"

#include "platform/storage_manager/sm_poison.h"

namespace sm_internal {
namespace {

constexpr int kCachedMappings = 16;
constexpr std::size_t kCachedBytes = 4 * 1024 * 1024;

struct MAPPING {
  void* base;
  std::size_t bytes;
};

MAPPING g_cached[kCachedMappings];
int g_n_cached = 0;
std::size_t g_cached_bytes = 0;

}  // namespace

void* reuse_mapping(std::size_t bytes) {
  for (int i = g_n_cached - 1; i >= 0; --i) {
    if (g_cached[i].bytes != bytes) continue;
    void* base = g_cached[i].base;
    g_cached[i] = g_cached[--g_n_cached];
    g_cached_bytes -= bytes;
    SM_UNPOISON(base, bytes);
    return base;
  }
  return nullptr;
}

bool keep_mapping(void* base, std::size_t bytes) {
  if (g_n_cached == kCachedMappings || g_cached_bytes + bytes > kCachedBytes) return false;
  SM_POISON(base, bytes);
  g_cached[g_n_cached++] = MAPPING{base, bytes};
  g_cached_bytes += bytes;
  return true;
}

}  // namespace sm_internal
