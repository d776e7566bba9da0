// A storage manager of an application's own, over malloc and free: what the
// list library needs of one, and no more.
//
// Every block, of an area or persistent, carries a 32-byte header in front:
// its usable length, its area (0 for a persistent block) and the links of its
// area's list, so that SM_free_area can release what is still in the area.
// The header keeps malloc's 16-byte alignment for the block, more than the
// pointer alignment the pools need and the 4 bytes a slot array needs. One
// mutex guards the areas: the application may call from several threads.

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <vector>

#include <tag_list/storage_manager.h>

namespace {

struct alignas(16) BLOCK_HEADER {
  std::uint64_t length;
  int area;
  BLOCK_HEADER* prev;
  BLOCK_HEADER* next;
};
static_assert(sizeof(BLOCK_HEADER) == 32, "blocks keep malloc's 16-byte alignment");

std::mutex g_lock;
std::vector<BLOCK_HEADER*> g_areas{nullptr};  // heads of each area's list; id 0 is no area
std::vector<bool> g_area_live{false};
int g_live_blocks[2] = {0, 0};  // of areas, persistent

BLOCK_HEADER* header_of(const void* block) {
  return const_cast<BLOCK_HEADER*>(static_cast<const BLOCK_HEADER*>(block) - 1);
}

void* allocate(int area, std::uint64_t size) {
  if (size > SIZE_MAX - sizeof(BLOCK_HEADER)) return nullptr;
  auto* header = static_cast<BLOCK_HEADER*>(std::malloc(sizeof(BLOCK_HEADER) + size));
  if (header == nullptr) return nullptr;
  *header = BLOCK_HEADER{size, area, nullptr, nullptr};
  ++g_live_blocks[area == 0];
  return header + 1;
}

void release(BLOCK_HEADER* header) {
  --g_live_blocks[header->area == 0];
  std::free(header);
}

bool live_area(int area) {
  return area > 0 && static_cast<std::size_t>(area) < g_areas.size() && g_area_live[area];
}

void unlink(BLOCK_HEADER* header) {
  if (header->prev != nullptr) header->prev->next = header->next;
  else g_areas[header->area] = header->next;
  if (header->next != nullptr) header->next->prev = header->prev;
}

}  // namespace

extern "C" {

// Blocks not yet freed, of areas and persistent: the example's client
// reads them.
SM_API int malloc_storage_manager_area_blocks(void) {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_live_blocks[0];
}
SM_API int malloc_storage_manager_persistent_blocks(void) {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_live_blocks[1];
}

SM_API void SM_init_module(void) {}

SM_API int SM_create_area(const char*, int) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_areas.push_back(nullptr);
  g_area_live.push_back(true);
  return static_cast<int>(g_areas.size() - 1);
}

SM_API void* SM_alloc_in_area(int area, std::uint64_t size) {
  std::lock_guard<std::mutex> hold(g_lock);
  if (!live_area(area)) return nullptr;
  void* block = allocate(area, size);
  if (block == nullptr) return nullptr;
  BLOCK_HEADER* header = header_of(block);
  header->next = g_areas[area];
  if (header->next != nullptr) header->next->prev = header;
  g_areas[area] = header;
  return block;
}

SM_API void SM_free_in_area(int area, void* block) {
  std::lock_guard<std::mutex> hold(g_lock);
  if (block == nullptr || !live_area(area) || header_of(block)->area != area) return;
  unlink(header_of(block));
  release(header_of(block));
}

SM_API void SM_free_area(int area) {
  std::lock_guard<std::mutex> hold(g_lock);
  if (!live_area(area)) return;
  for (BLOCK_HEADER* header = g_areas[area]; header != nullptr;) {
    BLOCK_HEADER* next = header->next;
    release(header);
    header = next;
  }
  g_areas[area] = nullptr;
  g_area_live[area] = false;
}

SM_API void* SM_alloc_persistent(std::uint64_t size) {
  std::lock_guard<std::mutex> hold(g_lock);
  return allocate(0, size);
}

// The list library asks at most 2 GiB of a block; a longer one answers the
// most an int holds, which is still at least what it asked.
SM_API int SM_length(const void* block) {
  if (block == nullptr) return 0;
  const std::uint64_t length = header_of(block)->length;
  return length > INT32_MAX ? INT32_MAX : static_cast<int>(length);
}

SM_API int SM_validate(const void* block) {
  return block != nullptr && header_of(block)->area == 0 ? 1 : 0;
}

SM_API void SM_free(void* block) {
  if (block == nullptr) return;
  std::lock_guard<std::mutex> hold(g_lock);
  release(header_of(block));
}

}  // extern "C"
