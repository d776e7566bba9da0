// platform/storage_manager/areas.cpp - arena areas.
//
// An area hands out blocks carved from 64 KiB chunks taken from the system,
// each chunk serving one block size; blocks carry no header. A chunk keeps one
// bit per block (handed out or not), so a double free, a pointer into the
// middle of a block or a block of another area is caught. Blocks given back go
// on a free list of their size; freeing the area gives every chunk back at
// once. Chunks come from the shared chunk reservoir (chunk_reservoir.h).
//
// A block larger than kChunkBytes / 8 gets a chunk of its own, a mapping of
// its own past kChunkBytes. Freed, it is held back in a quarantine of the
// area's last kLargeQuarantine freed large blocks, pages released but its
// chunk record kept: freeing it again is caught as a double free, where a
// fresh chunk at the same address would have taken the stale free for its
// own.
//
// An area id packs the area's slot in its low kSlotBits bits and the slot's
// generation above them, so an id stays unknown once its area is freed, even
// after the slot serves another area.

#include "platform/storage_manager/areas.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/storage_manager/address_map.h"
#include "platform/storage_manager/chunk_reservoir.h"
#include "platform/storage_manager/pages.h"
#include "platform/storage_manager/sm_base.h"
#include "platform/storage_manager/sm_poison.h"
#include "platform/storage_manager/spin_lock.h"

namespace sm_internal {
namespace {

constexpr std::uint64_t kChunkMagic = 0x534d2d4348554e4bULL;

struct BIN;

// A chunk's bookkeeping sits at its start: this record, one bit per block
// right after it, then the blocks.
struct CHUNK {
  std::uint64_t check;  // kChunkMagic ^ its address
  BIN* bin;             // null for a chunk that holds one large block
  CHUNK* prev;          // the area's chunks
  CHUNK* next;
  std::size_t map_bytes;
  unsigned char* first;  // the first block
  std::uint32_t block_size;
  std::uint32_t capacity;  // blocks the chunk holds
  std::uint32_t carved;    // blocks handed out from fresh memory so far

  std::uint64_t* live_bits() { return reinterpret_cast<std::uint64_t*>(this + 1); }
  bool is_live(std::uint32_t i) { return (live_bits()[i / 64] >> (i % 64)) & 1u; }
  void set_live(std::uint32_t i, bool live) {
    const std::uint64_t bit = std::uint64_t{1} << (i % 64);
    live_bits()[i / 64] = live ? live_bits()[i / 64] | bit : live_bits()[i / 64] & ~bit;
  }
};
static_assert(sizeof(CHUNK) % alignof(std::uint64_t) == 0,
              "the live bits start right after the chunk record, 8-aligned");
static_assert(alignof(CHUNK) <= 16 && kChunkBytes % 16 == 0,
              "a chunk-aligned base holds the record and 16-aligned blocks");

// Blocks of one size within an area.
struct BIN {
  std::uint32_t block_size;
  void* free_head;  // blocks given back, linked through their first 8 bytes
  CHUNK* current;   // the chunk fresh blocks are carved from
  BIN* next;
};

// The record, the live bits, rounded so the first block is 16-aligned.
constexpr std::size_t chunk_overhead(std::uint64_t blocks) {
  return static_cast<std::size_t>(round_up(sizeof(CHUNK) + (blocks + 63) / 64 * 8, 16));
}

static_assert(chunk_overhead(1) <= kPageBytes,
              "a large block's chunk record sits in its first page, kept through quarantine");

constexpr int kLargeQuarantine = 8;

constexpr int kSlotBits = 12;
constexpr int kAreaSlots = 1 << kSlotBits;  // slot 0 unused: 4,095 live areas at once
constexpr int kGenerationBits = 31 - kSlotBits;
static_assert(kSlotBits + kGenerationBits == 31, "an id is a positive int");
constexpr std::uint64_t kLargestId =
    (((std::uint64_t{1} << kGenerationBits) - 1) << kSlotBits) | (kAreaSlots - 1);
static_assert(kLargestId == 0x7fffffff, "the largest generation and slot pack into a positive int");

struct AREA {
  SPIN_LOCK lock;
  std::atomic<int> id{0};  // 0 while the slot is free
  std::uint32_t generation = 0;
  std::uint64_t created = 0;  // creation order
  int live = 0;               // blocks handed out and not given back
  BIN* bins = nullptr;
  CHUNK* chunks = nullptr;
  ADDRESS_MAP chunk_set;  // the chunks' addresses
  CHUNK* quarantine[kLargeQuarantine] = {};  // freed large blocks' chunks, a ring
  int quarantine_next = 0;                  // the ring's oldest entry
};

SPIN_LOCK g_area_table_lock;
AREA g_areas[kAreaSlots];
std::uint64_t g_areas_created = 0;
int g_next_slot = 1;

AREA* find_area(int id) {
  if (id <= 0) return nullptr;
  AREA& area = g_areas[id & (kAreaSlots - 1)];
  return area.id.load(std::memory_order_acquire) == id ? &area : nullptr;
}

// A lookup outside the area's lock may race SM_free_area, which releases the
// area under that lock: each caller checks again once it holds the lock.
bool still_live(const AREA& area, int id) {
  return area.id.load(std::memory_order_relaxed) == id;
}

void link_chunk(AREA& area, CHUNK* chunk) {
  chunk->prev = nullptr;
  chunk->next = area.chunks;
  if (area.chunks != nullptr) area.chunks->prev = chunk;
  area.chunks = chunk;
}

void unlink_chunk(AREA& area, CHUNK* chunk) {
  (chunk->prev != nullptr ? chunk->prev->next : area.chunks) = chunk->next;
  if (chunk->next != nullptr) chunk->next->prev = chunk->prev;
}

// A chunk of the reservoir when `map_bytes` fits one, else a mapping of its
// own; the rule is the same both ways, so a chunk's map_bytes tells which.
void* chunk_memory(std::size_t map_bytes) {
  return map_bytes == kChunkBytes ? take_chunk() : map_pages(map_bytes, true);
}

void free_chunk_memory(void* base, std::size_t map_bytes) {
  if (map_bytes == kChunkBytes) {
    give_back_chunk(base);
  } else {
    unmap_pages(base, map_bytes);
  }
}

// A new chunk of `blocks` blocks of `block_size` bytes, registered with the
// area; null when the system or the registry has no room.
// pre: map_bytes is kChunkBytes, or a larger multiple of the page size.
CHUNK* new_chunk(AREA& area, BIN* bin, std::uint32_t block_size, std::uint32_t blocks,
                 std::size_t map_bytes) {
  void* base = chunk_memory(map_bytes);
  if (base == nullptr) return nullptr;
  const auto address = reinterpret_cast<std::uintptr_t>(base);
  if (!area.chunk_set.insert(address, 0)) {
    free_chunk_memory(base, map_bytes);
    return nullptr;
  }
  auto* chunk = static_cast<CHUNK*>(base);
  chunk->check = kChunkMagic ^ address;
  chunk->bin = bin;
  chunk->map_bytes = map_bytes;
  chunk->first = static_cast<unsigned char*>(base) + chunk_overhead(blocks);
  chunk->block_size = block_size;
  chunk->capacity = blocks;
  chunk->carved = 0;
  link_chunk(area, chunk);
  SM_POISON(chunk->first, map_bytes - chunk_overhead(blocks));
  return chunk;
}

void drop_chunk(AREA& area, CHUNK* chunk) {
  unlink_chunk(area, chunk);
  area.chunk_set.erase(reinterpret_cast<std::uintptr_t>(chunk));
  free_chunk_memory(chunk, chunk->map_bytes);
}

// Holds a freed large block's chunk back, its pages released, and drops the
// oldest one held so far.
void quarantine_large(AREA& area, CHUNK* chunk) {
  SM_POISON(chunk->first, chunk->map_bytes - chunk_overhead(1));
  release_pages(reinterpret_cast<unsigned char*>(chunk) + kPageBytes,
                chunk->map_bytes - kPageBytes);
  CHUNK*& oldest = area.quarantine[area.quarantine_next];
  area.quarantine_next = (area.quarantine_next + 1) % kLargeQuarantine;
  if (oldest != nullptr) drop_chunk(area, oldest);
  oldest = chunk;
}

// Blocks of a standard chunk: as many as fit beside their bookkeeping.
std::uint32_t blocks_per_chunk(std::uint32_t block_size) {
  std::uint64_t blocks = kChunkBytes / block_size;
  while (blocks > 0 && chunk_overhead(blocks) + blocks * block_size > kChunkBytes) --blocks;
  return static_cast<std::uint32_t>(blocks);
}

BIN* bin_for(AREA& area, std::uint32_t block_size) {
  for (BIN* bin = area.bins; bin != nullptr; bin = bin->next) {
    if (bin->block_size == block_size) return bin;
  }
  auto* bin = static_cast<BIN*>(std::calloc(1, sizeof(BIN)));
  if (bin == nullptr) return nullptr;
  bin->block_size = block_size;
  bin->next = area.bins;
  area.bins = bin;
  return bin;
}

// Marks `block` of `chunk` live and hands it out.
void* hand_out(CHUNK* chunk, unsigned char* block) {
  const auto index = static_cast<std::uint32_t>(static_cast<std::size_t>(block - chunk->first) /
                                                chunk->block_size);
  chunk->set_live(index, true);
  SM_UNPOISON(block, chunk->block_size);
  return block;
}

void* carve(AREA& area, BIN& bin) {
  if (bin.free_head != nullptr) {
    auto* block = static_cast<unsigned char*>(bin.free_head);
    SM_REVEAL(block, sizeof(void*));
    std::memcpy(&bin.free_head, block, sizeof(void*));
    const auto base = reinterpret_cast<std::uintptr_t>(block) & ~(kChunkBytes - 1);
    return hand_out(reinterpret_cast<CHUNK*>(base), block);
  }
  CHUNK* chunk = bin.current;
  if (chunk == nullptr || chunk->carved == chunk->capacity) {
    chunk = new_chunk(area, &bin, bin.block_size, blocks_per_chunk(bin.block_size), kChunkBytes);
    if (chunk == nullptr) return nullptr;
    bin.current = chunk;
  }
  return hand_out(chunk, chunk->first + std::size_t{chunk->carved++} * chunk->block_size);
}

// A block too large to share a chunk gets a mapping of its own.
void* carve_large(AREA& area, std::uint64_t size) {
  auto map_bytes = static_cast<std::size_t>(round_up(chunk_overhead(1) + size, kPageBytes));
  if (map_bytes < kChunkBytes) map_bytes = kChunkBytes;
  CHUNK* chunk = new_chunk(area, nullptr, 0, 1, map_bytes);
  if (chunk == nullptr) return nullptr;
  chunk->carved = 1;
  chunk->set_live(0, true);
  SM_UNPOISON(chunk->first, static_cast<std::size_t>(size));
  return chunk->first;
}

// The chunk of `area` that handed out `block`, and the block's index in it;
// stops on anything that is not a live block of the area.
CHUNK* owning_chunk(AREA& area, int id, void* block, std::uint32_t& index) {
  const auto address = reinterpret_cast<std::uintptr_t>(block);
  const std::uintptr_t base = address & ~(kChunkBytes - 1);
  if (area.chunk_set.find(base) == nullptr) {
    misuse("SM_free_in_area", "not a block of this area", block, id);
  }
  auto* chunk = reinterpret_cast<CHUNK*>(base);
  const auto* bytes = static_cast<unsigned char*>(block);
  const std::size_t size = chunk->bin != nullptr ? chunk->block_size : 1;
  const std::size_t offset = static_cast<std::size_t>(bytes - chunk->first);
  if (bytes < chunk->first || offset % size != 0 || offset / size >= chunk->carved) {
    misuse("SM_free_in_area", "not the start of a block", block, id);
  }
  index = static_cast<std::uint32_t>(offset / size);
  if (!chunk->is_live(index)) misuse("SM_free_in_area", "block freed twice", block, id);
  return chunk;
}

void release_area(AREA& area) {
  while (area.chunks != nullptr) {
    CHUNK* chunk = area.chunks;
    area.chunks = chunk->next;
    free_chunk_memory(chunk, chunk->map_bytes);
  }
  for (CHUNK*& held : area.quarantine) held = nullptr;
  while (area.bins != nullptr) {
    BIN* bin = area.bins;
    area.bins = bin->next;
    std::free(bin);
  }
  area.chunk_set.release();
  area.live = 0;
}

// Takes the next free slot for a new area. pre: g_area_table_lock is held.
int claim_slot() {
  for (int tried = 1; tried < kAreaSlots; ++tried) {
    const int slot = g_next_slot;
    g_next_slot = slot + 1 == kAreaSlots ? 1 : slot + 1;
    AREA& area = g_areas[slot];
    if (area.id.load(std::memory_order_relaxed) != 0) continue;
    // A new generation each time the slot is used: a stale id stays unknown.
    area.generation = (area.generation + 1) & ((1u << kGenerationBits) - 1);
    if (area.generation == 0) area.generation = 1;
    area.created = ++g_areas_created;
    const int id = static_cast<int>(area.generation << kSlotBits) | slot;
    area.id.store(id, std::memory_order_release);
    return id;
  }
  return 0;
}

}  // namespace

int create_area() {
  GUARD guard(g_area_table_lock);
  return claim_slot();
}

bool area_exists(int id) { return find_area(id) != nullptr; }

void* alloc_in_area(int id, std::uint64_t size) {
  AREA* area = find_area(id);
  if (area == nullptr || size > kMaxRequest) return nullptr;
  const std::uint64_t rounded = round_up(size == 0 ? 1 : size, 8);
  GUARD guard(area->lock);
  if (!still_live(*area, id)) return nullptr;
  void* block = nullptr;
  if (rounded <= kChunkBytes / 8) {
    BIN* bin = bin_for(*area, static_cast<std::uint32_t>(rounded));
    if (bin != nullptr) block = carve(*area, *bin);
  } else {
    block = carve_large(*area, rounded);
  }
  if (block != nullptr) ++area->live;
  return block;
}

void free_in_area(int id, void* block) {
  AREA* area = find_area(id);
  if (area == nullptr) misuse("SM_free_in_area", "unknown area", block, id);
  GUARD guard(area->lock);
  if (!still_live(*area, id)) misuse("SM_free_in_area", "unknown area", block, id);
  std::uint32_t index = 0;
  CHUNK* chunk = owning_chunk(*area, id, block, index);
  chunk->set_live(index, false);
  --area->live;
  if (chunk->bin == nullptr) {
    quarantine_large(*area, chunk);
  } else {
    std::memcpy(block, &chunk->bin->free_head, sizeof(void*));
    chunk->bin->free_head = block;
    SM_POISON(block, chunk->block_size);
  }
}

void free_area(int id) {
  AREA* area = find_area(id);
  if (area == nullptr) misuse("SM_free_area", "unknown area", nullptr, id);
  GUARD table_guard(g_area_table_lock);
  GUARD guard(area->lock);
  if (!still_live(*area, id)) misuse("SM_free_area", "unknown area", nullptr, id);
  area->id.store(0, std::memory_order_release);
  release_area(*area);
}

int area_live_blocks(int id) {
  AREA* area = find_area(id);
  if (area == nullptr) return 0;
  GUARD guard(area->lock);
  return still_live(*area, id) ? area->live : 0;
}

int live_area_ids(int* ids, int capacity) {
  GUARD guard(g_area_table_lock);
  AREA* live[kAreaSlots];
  int n = 0;
  for (AREA& area : g_areas) {
    if (area.id.load(std::memory_order_relaxed) != 0) live[n++] = &area;
  }
  std::sort(live, live + n, [](const AREA* a, const AREA* b) { return a->created < b->created; });
  for (int i = 0; i < n && i < capacity; ++i) ids[i] = live[i]->id.load(std::memory_order_relaxed);
  return n;
}

}  // namespace sm_internal
