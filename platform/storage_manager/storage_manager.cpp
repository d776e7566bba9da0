// platform/storage_manager/storage_manager.cpp - the storage manager: arena
// areas and persistent blocks, safe to call from several threads.
//
// An area hands out blocks carved from 64 KiB chunks taken from the system,
// each chunk serving one block size; blocks carry no header. A chunk keeps one
// bit per block (handed out or not), so a double free, a pointer into the
// middle of a block or a block of another area is caught. Blocks given back go
// on a free list of their size; freeing the area unmaps every chunk at once.
//
// A small persistent block comes from the C heap with a 16-byte header in
// front (usable length, check word). A large one is mapped from the system,
// so pages a list never touches never become resident; it starts on a page
// boundary, and its header is its entry in a registry of mapped blocks
// (address, usable length), so the block keeps whole pages to itself and
// freeing it twice is caught even after its pages are gone.
//
// Misuse stops the process with a message naming the call: memory that the
// caller still holds would be corrupted otherwise.

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/storage_manager/sm_testing.h"
#include "storage/storage_manager.h"

#if defined(_WIN32)
#  ifndef WIN32_LEAN_AND_MEAN
#    define WIN32_LEAN_AND_MEAN
#  endif
#  include <windows.h>
#else
#  include <sys/mman.h>
#endif

// Memory that no caller holds is poisoned: AddressSanitizer reports a touch
// of it, and so does valgrind, which also sees a handed-out block as unset
// until written (blocks live inside mapped chunks, which it would otherwise
// take for set memory). SM_REVEAL makes bytes that the storage manager itself
// wrote readable again.
#if defined(__SANITIZE_ADDRESS__)
#  include <sanitizer/asan_interface.h>
#  define SM_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#  define SM_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#  define SM_REVEAL(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#elif defined(__has_include) && __has_include(<valgrind/memcheck.h>)
#  include <valgrind/memcheck.h>
#  define SM_POISON(p, n) VALGRIND_MAKE_MEM_NOACCESS(p, n)
#  define SM_UNPOISON(p, n) VALGRIND_MAKE_MEM_UNDEFINED(p, n)
#  define SM_REVEAL(p, n) VALGRIND_MAKE_MEM_DEFINED(p, n)
#else
#  define SM_POISON(p, n) ((void)(p), (void)(n))
#  define SM_UNPOISON(p, n) ((void)(p), (void)(n))
#  define SM_REVEAL(p, n) ((void)(p), (void)(n))
#endif

namespace {

constexpr std::uintptr_t kChunkBytes = 64 * 1024;  // size and alignment of a chunk
constexpr std::uintptr_t kPageBytes = 4096;
constexpr std::uint64_t kMaxRequest = std::uint64_t{1} << 46;  // larger sizes cannot be had
constexpr std::uint64_t kChunkMagic = 0x534d2d4348554e4bULL;
constexpr std::uint64_t kPersistentMagic = 0x534d2d5045525354ULL;
constexpr std::size_t kLargePersistent = 32 * 1024;  // from here on, mapped pages

[[noreturn]] void misuse(const char* call, const char* what, const void* block, int area) {
  std::fprintf(stderr, "storage manager: %s: %s (block %p, area %d)\n", call, what, block, area);
  std::fflush(stderr);
  std::abort();
}

std::uint64_t round_up(std::uint64_t n, std::uint64_t to) { return (n + to - 1) / to * to; }

// ---- hooks for tests: one load and an untaken branch while none are set

std::atomic<const SM_TEST_HOOKS*> g_hooks{nullptr};

bool refused(int call) {
  const SM_TEST_HOOKS* hooks = g_hooks.load(std::memory_order_acquire);
  return hooks != nullptr && hooks->refuse != nullptr && hooks->refuse(call) != 0;
}

void observe(int call, int area, std::uint64_t size, const void* block, const char* name = nullptr,
             int flags = 0) {
  const SM_TEST_HOOKS* hooks = g_hooks.load(std::memory_order_acquire);
  if (hooks == nullptr || hooks->observe == nullptr) return;
  const SM_CALL_EVENT event{call, area, size, block, name, flags};
  hooks->observe(&event);
}

// ---- locks

class SPIN_LOCK {
 public:
  void lock() {
    while (held_.exchange(true, std::memory_order_acquire)) {
      while (held_.load(std::memory_order_relaxed)) std::this_thread::yield();
    }
  }
  void unlock() { held_.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> held_{false};
};

class GUARD {
 public:
  explicit GUARD(SPIN_LOCK& lock) : lock_(lock) { lock_.lock(); }
  ~GUARD() { lock_.unlock(); }
  GUARD(const GUARD&) = delete;
  GUARD& operator=(const GUARD&) = delete;

 private:
  SPIN_LOCK& lock_;
};

// ---- pages from the system

void* map_pages(std::size_t bytes, bool chunk_aligned) {
#if defined(_WIN32)
  // VirtualAlloc's granularity is 64 KiB: its bases are chunk-aligned.
  (void)chunk_aligned;
  return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
#else
  if (!chunk_aligned) {
    void* pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return pages == MAP_FAILED ? nullptr : pages;
  }
  const std::size_t span = bytes + kChunkBytes;
  void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t base = (start + kChunkBytes - 1) & ~(kChunkBytes - 1);
  if (base > start) munmap(raw, base - start);
  const std::uintptr_t tail = base + bytes;
  if (start + span > tail) munmap(reinterpret_cast<void*>(tail), start + span - tail);
  return reinterpret_cast<void*>(base);
#endif
}

void unmap_pages(void* base, std::size_t bytes) {
  SM_UNPOISON(base, bytes);  // the addresses may be mapped again
#if defined(_WIN32)
  (void)bytes;
  VirtualFree(base, 0, MEM_RELEASE);
#else
  munmap(base, bytes);
#endif
}

// ---- chunk-aligned addresses, each with a value: open addressing, linear
// probing

class ADDRESS_MAP {
 public:
  struct ENTRY {
    std::uintptr_t key;  // 0: empty
    std::uint64_t value;
  };

  // The entry of `key`, or null.
  const ENTRY* find(std::uintptr_t key) const {
    if (count_ == 0) return nullptr;
    for (std::size_t i = slot_of(key);; i = (i + 1) & (capacity_ - 1)) {
      if (slots_[i].key == key) return &slots_[i];
      if (slots_[i].key == 0) return nullptr;
    }
  }

  // False when no room can be had.
  bool insert(std::uintptr_t key, std::uint64_t value) {
    if ((count_ + 1) * 2 > capacity_ && !grow()) return false;
    std::size_t i = slot_of(key);
    while (slots_[i].key != 0) i = (i + 1) & (capacity_ - 1);
    slots_[i] = ENTRY{key, value};
    ++count_;
    return true;
  }

  // Backward-shift deletion: no tombstones, so probes stay short.
  void erase(std::uintptr_t key) {
    std::size_t hole = slot_of(key);
    while (slots_[hole].key != key) hole = (hole + 1) & (capacity_ - 1);
    for (std::size_t i = (hole + 1) & (capacity_ - 1); slots_[i].key != 0;
         i = (i + 1) & (capacity_ - 1)) {
      const std::size_t home = slot_of(slots_[i].key);
      if (((i - home) & (capacity_ - 1)) >= ((i - hole) & (capacity_ - 1))) {
        slots_[hole] = slots_[i];
        hole = i;
      }
    }
    slots_[hole] = ENTRY{};
    --count_;
  }

  void release() {
    std::free(slots_);
    *this = ADDRESS_MAP{};
  }

 private:
  std::size_t slot_of(std::uintptr_t key) const {
    return static_cast<std::size_t>((key >> 12) * 0x9E3779B97F4A7C15ULL >> 20) & (capacity_ - 1);
  }

  bool grow() {
    const std::size_t capacity = capacity_ == 0 ? 16 : capacity_ * 2;
    auto* slots = static_cast<ENTRY*>(std::calloc(capacity, sizeof(ENTRY)));
    if (slots == nullptr) return false;
    ADDRESS_MAP bigger;
    bigger.slots_ = slots;
    bigger.capacity_ = capacity;
    for (std::size_t i = 0; i < capacity_; ++i) {
      if (slots_[i].key != 0) bigger.insert(slots_[i].key, slots_[i].value);
    }
    std::free(slots_);
    *this = bigger;
    return true;
  }

  ENTRY* slots_ = nullptr;
  std::size_t capacity_ = 0;
  std::size_t count_ = 0;
};

// ---- areas

struct BIN;

// A chunk's bookkeeping sits at its start: one bit per block, then the blocks.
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

// Blocks of one size within an area.
struct BIN {
  std::uint32_t block_size;
  void* free_head;  // blocks given back, linked through their first 8 bytes
  CHUNK* current;   // the chunk fresh blocks are carved from
  BIN* next;
};

std::size_t chunk_overhead(std::uint64_t blocks) {
  return static_cast<std::size_t>(round_up(sizeof(CHUNK) + (blocks + 63) / 64 * 8, 16));
}

constexpr int kAreaSlots = 4096;  // live areas at once; an id's low 12 bits
constexpr int kSlotBits = 12;

struct AREA {
  SPIN_LOCK lock;
  std::atomic<int> id{0};  // 0 while the slot is free
  std::uint32_t generation = 0;
  std::uint64_t created = 0;  // creation order
  int live = 0;               // blocks handed out and not given back
  BIN* bins = nullptr;
  CHUNK* chunks = nullptr;
  ADDRESS_MAP chunk_set;  // the chunks' addresses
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

// A new chunk of `blocks` blocks of `block_size` bytes, registered with the
// area; null when the system or the registry has no room.
CHUNK* new_chunk(AREA& area, BIN* bin, std::uint32_t block_size, std::uint32_t blocks,
                 std::size_t map_bytes) {
  void* base = map_pages(map_bytes, true);
  if (base == nullptr) return nullptr;
  const auto address = reinterpret_cast<std::uintptr_t>(base);
  if (!area.chunk_set.insert(address, 0)) {
    unmap_pages(base, map_bytes);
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
  unmap_pages(chunk, chunk->map_bytes);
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

// Takes a block from `chunk`, which has one left; marks it live.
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
  const auto map_bytes = static_cast<std::size_t>(round_up(chunk_overhead(1) + size, kPageBytes));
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
    unmap_pages(chunk, chunk->map_bytes);
  }
  while (area.bins != nullptr) {
    BIN* bin = area.bins;
    area.bins = bin->next;
    std::free(bin);
  }
  area.chunk_set.release();
  area.live = 0;
}

// ---- persistent blocks

// Just before the caller's bytes of a heap block.
struct PERSISTENT_HEADER {
  std::uint64_t usable;  // a multiple of 16
  std::uint64_t check;   // kPersistentMagic ^ the block's address ^ usable
};
static_assert(sizeof(PERSISTENT_HEADER) == 16, "keeps the caller's bytes 16-aligned");

// A heap block whose address would look mapped sits 16 bytes further on.
constexpr std::uint64_t kShifted = 1;

SPIN_LOCK g_mapped_lock;
ADDRESS_MAP g_mapped;  // live mapped blocks and their usable lengths
std::atomic<int> g_persistent_live{0};

PERSISTENT_HEADER* header_of(const void* block) {
  auto* bytes = static_cast<const unsigned char*>(block) - sizeof(PERSISTENT_HEADER);
  return reinterpret_cast<PERSISTENT_HEADER*>(const_cast<unsigned char*>(bytes));
}

// Of an address, not a pointer: nothing is read through it.
std::uint64_t check_word(std::uintptr_t block, std::uint64_t usable) {
  return kPersistentMagic ^ block ^ usable;
}

// Mapped blocks start on a page boundary and heap blocks never do, so the
// address alone says where to look for a block's length.
bool looks_mapped(const void* block) {
  return (reinterpret_cast<std::uintptr_t>(block) & (kPageBytes - 1)) == 0;
}

// A few freed mappings are kept for reuse: growth asks for blocks of the
// same size again and again, and a fresh mapping costs two system calls and
// its page faults. Bounded, so that a long-running program keeps at most
// kCachedBytes of them. Guarded by g_mapped_lock.
constexpr int kCachedMappings = 16;
constexpr std::size_t kCachedBytes = 4 * 1024 * 1024;

struct MAPPING {
  void* base;
  std::size_t bytes;
};

MAPPING g_cached[kCachedMappings];
int g_n_cached = 0;
std::size_t g_cached_bytes = 0;

// A kept mapping of exactly `bytes`, unpoisoned, or null.
// pre: g_mapped_lock is held.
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

// Keeps a freed mapping, poisoned, while there is room; false when full.
// pre: g_mapped_lock is held.
bool keep_mapping(void* base, std::size_t bytes) {
  if (g_n_cached == kCachedMappings || g_cached_bytes + bytes > kCachedBytes) return false;
  SM_POISON(base, bytes);
  g_cached[g_n_cached++] = MAPPING{base, bytes};
  g_cached_bytes += bytes;
  return true;
}

void* alloc_mapped(std::uint64_t size) {
  const auto usable = static_cast<std::size_t>(round_up(size, kPageBytes));
  void* block = nullptr;
  {
    GUARD guard(g_mapped_lock);
    block = reuse_mapping(usable);
  }
  if (block == nullptr) block = map_pages(usable, false);
  if (block == nullptr) return nullptr;
  bool registered = false;
  {
    GUARD guard(g_mapped_lock);
    registered = g_mapped.insert(reinterpret_cast<std::uintptr_t>(block), usable);
  }
  if (!registered) {
    unmap_pages(block, usable);
    return nullptr;
  }
  g_persistent_live.fetch_add(1, std::memory_order_relaxed);
  return block;
}

void* alloc_from_heap(std::uint64_t size) {
  const std::uint64_t usable = round_up(size == 0 ? 1 : size, 16);
  auto* raw = static_cast<unsigned char*>(
      std::malloc(static_cast<std::size_t>(usable + 2 * sizeof(PERSISTENT_HEADER))));
  if (raw == nullptr) return nullptr;
  std::uint64_t shifted = 0;
  unsigned char* block = raw + sizeof(PERSISTENT_HEADER);
  if (looks_mapped(block)) {
    block += sizeof(PERSISTENT_HEADER);
    shifted = kShifted;
  }
  PERSISTENT_HEADER* header = header_of(block);
  header->usable = usable | shifted;
  header->check = check_word(reinterpret_cast<std::uintptr_t>(block), header->usable);
  g_persistent_live.fetch_add(1, std::memory_order_relaxed);
  return block;
}

// The usable length of a live persistent block, or -1 for anything else.
std::int64_t usable_length(const void* block) {
  if (looks_mapped(block)) {
    GUARD guard(g_mapped_lock);
    const ADDRESS_MAP::ENTRY* entry = g_mapped.find(reinterpret_cast<std::uintptr_t>(block));
    return entry != nullptr ? static_cast<std::int64_t>(entry->value) : -1;
  }
  const PERSISTENT_HEADER* header = header_of(block);
  if (header->check != check_word(reinterpret_cast<std::uintptr_t>(block), header->usable))
    return -1;
  return static_cast<std::int64_t>(header->usable & ~kShifted);
}

// As usable_length, stopping (in `call`) on anything but a live block.
std::uint64_t live_length(const void* block, const char* call) {
  const std::int64_t usable = usable_length(block);
  if (usable < 0) {
    misuse(call, "not a live persistent block (freed twice, or never given out)", block, 0);
  }
  return static_cast<std::uint64_t>(usable);
}

void free_mapped(void* block) {
  std::size_t usable = 0;
  bool kept = false;
  {
    GUARD guard(g_mapped_lock);
    usable =
        static_cast<std::size_t>(g_mapped.find(reinterpret_cast<std::uintptr_t>(block))->value);
    g_mapped.erase(reinterpret_cast<std::uintptr_t>(block));
    kept = keep_mapping(block, usable);
  }
  if (!kept) unmap_pages(block, usable);
}

void free_from_heap(void* block) {
  PERSISTENT_HEADER* header = header_of(block);
  const std::size_t shift = header->usable & kShifted ? sizeof(PERSISTENT_HEADER) : 0;
  header->check = 0;
  std::free(reinterpret_cast<unsigned char*>(header) - shift);
}

// ---- the test entry

void set_hooks(const SM_TEST_HOOKS* hooks) { g_hooks.store(hooks, std::memory_order_release); }

int live_blocks(int id) {
  AREA* area = find_area(id);
  if (area == nullptr) return 0;
  GUARD guard(area->lock);
  return area->live;
}

int live_persistent_blocks() { return g_persistent_live.load(std::memory_order_relaxed); }

int live_areas(int* ids, int capacity) {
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

const SM_TESTING g_testing{set_hooks, live_blocks, live_persistent_blocks, live_areas};

}  // namespace

extern "C" {

void SM_init_module(void) { observe(SM_CALL_INIT_MODULE, 0, 0, nullptr); }

int SM_create_area(const char* name, int flags) {
  int id = 0;
  {
    GUARD guard(g_area_table_lock);
    for (int tried = 1; tried < kAreaSlots && id == 0; ++tried) {
      const int slot = g_next_slot;
      g_next_slot = slot + 1 == kAreaSlots ? 1 : slot + 1;
      AREA& area = g_areas[slot];
      if (area.id.load(std::memory_order_relaxed) != 0) continue;
      // A new generation each time the slot is used: a stale id stays unknown.
      area.generation = (area.generation + 1) & ((1u << (31 - kSlotBits)) - 1);
      if (area.generation == 0) area.generation = 1;
      area.created = ++g_areas_created;
      id = static_cast<int>(area.generation << kSlotBits) | slot;
      area.id.store(id, std::memory_order_release);
    }
  }
  observe(SM_CALL_CREATE_AREA, id, 0, nullptr, name, flags);
  return id;
}

void* SM_alloc_in_area(int id, std::uint64_t size) {
  void* block = nullptr;
  AREA* area = find_area(id);
  if (area != nullptr && size <= kMaxRequest && !refused(SM_CALL_ALLOC_IN_AREA)) {
    const std::uint64_t rounded = round_up(size == 0 ? 1 : size, 8);
    GUARD guard(area->lock);
    if (rounded <= kChunkBytes / 8) {
      BIN* bin = bin_for(*area, static_cast<std::uint32_t>(rounded));
      if (bin != nullptr) block = carve(*area, *bin);
    } else {
      block = carve_large(*area, rounded);
    }
    if (block != nullptr) ++area->live;
  }
  observe(SM_CALL_ALLOC_IN_AREA, id, size, block);
  return block;
}

void SM_free_in_area(int id, void* block) {
  AREA* area = find_area(id);
  if (area == nullptr) misuse("SM_free_in_area", "unknown area", block, id);
  if (block != nullptr) {
    GUARD guard(area->lock);
    std::uint32_t index = 0;
    CHUNK* chunk = owning_chunk(*area, id, block, index);
    chunk->set_live(index, false);
    --area->live;
    if (chunk->bin == nullptr) {
      drop_chunk(*area, chunk);
    } else {
      std::memcpy(block, &chunk->bin->free_head, sizeof(void*));
      chunk->bin->free_head = block;
      SM_POISON(block, chunk->block_size);
    }
  }
  observe(SM_CALL_FREE_IN_AREA, id, 0, block);
}

void SM_free_area(int id) {
  AREA* area = find_area(id);
  if (area == nullptr) misuse("SM_free_area", "unknown area", nullptr, id);
  {
    GUARD table_guard(g_area_table_lock);
    GUARD guard(area->lock);
    area->id.store(0, std::memory_order_release);
    release_area(*area);
  }
  observe(SM_CALL_FREE_AREA, id, 0, nullptr);
}

void* SM_alloc_persistent(std::uint64_t size) {
  void* block = nullptr;
  if (size <= kMaxRequest && !refused(SM_CALL_ALLOC_PERSISTENT)) {
    const SM_TEST_HOOKS* hooks = g_hooks.load(std::memory_order_acquire);
    const std::uint64_t asked = hooks != nullptr ? size + hooks->persistent_extra : size;
    block = asked < kLargePersistent ? alloc_from_heap(asked) : alloc_mapped(asked);
  }
  observe(SM_CALL_ALLOC_PERSISTENT, 0, size, block);
  return block;
}

int SM_length(const void* block) {
  std::uint64_t usable = block != nullptr ? live_length(block, "SM_length") : 0;
  const SM_TEST_HOOKS* hooks = g_hooks.load(std::memory_order_acquire);
  if (hooks != nullptr) {
    usable = usable > hooks->length_shortfall ? usable - hooks->length_shortfall : 0;
  }
  observe(SM_CALL_LENGTH, 0, 0, block);
  return usable > 0x7fffffffULL ? 0x7fffffff : static_cast<int>(usable);
}

int SM_validate(const void* block) {
  const bool valid = block != nullptr && usable_length(block) >= 0;
  observe(SM_CALL_VALIDATE, 0, 0, block);
  return valid ? 1 : 0;
}

void SM_free(void* block) {
  if (block != nullptr) {
    live_length(block, "SM_free");
    g_persistent_live.fetch_sub(1, std::memory_order_relaxed);
    if (looks_mapped(block)) {
      free_mapped(block);
    } else {
      free_from_heap(block);
    }
  }
  observe(SM_CALL_FREE, 0, 0, block);
}

const SM_TESTING* SM_testing(void) { return &g_testing; }

}  // extern "C"
