// platform/storage_manager/chunk_reservoir.cpp - chunks carved from large
// reservations.
//
// Each reservation keeps one bit per chunk (handed out or not) and a count
// of the chunks it has free; fresh reservations are taken only when none has
// a free chunk. One lock guards them all: a chunk is taken once per 64 KiB
// of blocks, so the lock is rarely contended.

#include "platform/storage_manager/chunk_reservoir.h"

#include <cstdint>
#include <cstdlib>

#include "platform/storage_manager/pages.h"
#include "platform/storage_manager/sm_base.h"
#include "platform/storage_manager/sm_poison.h"
#include "platform/storage_manager/spin_lock.h"

namespace sm_internal {
namespace {

constexpr std::size_t kChunksPerReservation = kReservationBytes / kChunkBytes;
constexpr std::size_t kBitWords = kChunksPerReservation / 64;
static_assert(kReservationBytes % kChunkBytes == 0 && kChunksPerReservation % 64 == 0,
              "a reservation holds whole words of chunk bits");

struct RESERVATION {
  unsigned char* base;
  std::uint64_t taken[kBitWords];  // one bit per chunk handed out
  std::size_t n_taken;
};

SPIN_LOCK g_lock;
RESERVATION* g_reservations = nullptr;  // a growable array
std::size_t g_count = 0;
std::size_t g_capacity = 0;

// The first chunk not handed out, as an index; pre: r.n_taken is below
// kChunksPerReservation.
std::size_t first_free(const RESERVATION& r) {
  for (std::size_t w = 0;; ++w) {
    if (r.taken[w] != ~std::uint64_t{0}) {
      return w * 64 + static_cast<std::size_t>(__builtin_ctzll(~r.taken[w]));
    }
  }
}

void* take_from(RESERVATION& r) {
  const std::size_t i = first_free(r);
  r.taken[i / 64] |= std::uint64_t{1} << (i % 64);
  ++r.n_taken;
  return r.base + i * kChunkBytes;
}

// A new reservation at the end of the array; null when the system or the
// heap has no room.
RESERVATION* reserve() {
  if (g_count == g_capacity) {
    const std::size_t capacity = g_capacity == 0 ? 16 : g_capacity * 2;
    void* grown = std::realloc(g_reservations, capacity * sizeof(RESERVATION));
    if (grown == nullptr) return nullptr;
    g_reservations = static_cast<RESERVATION*>(grown);
    g_capacity = capacity;
  }
  void* base = reserve_pages(kReservationBytes);
  if (base == nullptr) return nullptr;
  SM_POISON(base, kReservationBytes);
  RESERVATION& r = g_reservations[g_count++];
  r = RESERVATION{};
  r.base = static_cast<unsigned char*>(base);
  return &r;
}

RESERVATION* holding(const void* chunk) {
  const auto* at = static_cast<const unsigned char*>(chunk);
  for (std::size_t i = 0; i < g_count; ++i) {
    if (at >= g_reservations[i].base && at < g_reservations[i].base + kReservationBytes) {
      return &g_reservations[i];
    }
  }
  return nullptr;
}

}  // namespace

void* take_chunk() {
  void* chunk = nullptr;
  {
    GUARD guard(g_lock);
    // The newest reservations are tried first: the older ones fill up first.
    for (std::size_t i = g_count; i-- > 0 && chunk == nullptr;) {
      if (g_reservations[i].n_taken < kChunksPerReservation) chunk = take_from(g_reservations[i]);
    }
    if (chunk == nullptr) {
      RESERVATION* fresh = reserve();
      if (fresh != nullptr) chunk = take_from(*fresh);
    }
  }
  if (chunk != nullptr && !commit_pages(chunk, kChunkBytes)) {
    give_back_chunk(chunk);
    return nullptr;
  }
  if (chunk != nullptr) SM_UNPOISON(chunk, kChunkBytes);
  return chunk;
}

void give_back_chunk(void* chunk) {
  release_pages(chunk, kChunkBytes);
  SM_POISON(chunk, kChunkBytes);
  void* unmapped = nullptr;
  {
    GUARD guard(g_lock);
    RESERVATION* r = holding(chunk);
    if (r == nullptr) misuse("give_back_chunk", "a chunk of no reservation", chunk, 0);
    const auto i = static_cast<std::size_t>(static_cast<unsigned char*>(chunk) - r->base) /
                   kChunkBytes;
    r->taken[i / 64] &= ~(std::uint64_t{1} << (i % 64));
    if (--r->n_taken == 0) {
      unmapped = r->base;
      *r = g_reservations[--g_count];
    }
  }
  if (unmapped != nullptr) unmap_pages(unmapped, kReservationBytes);
}

std::size_t reservation_count() {
  GUARD guard(g_lock);
  return g_count;
}

}  // namespace sm_internal
