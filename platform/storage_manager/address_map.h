// platform/storage_manager/address_map.h - 16-aligned keys, each with a
// 64-bit value: the chunks of an area, the live persistent blocks, the sizes
// of kept mappings.
//
// Open addressing with linear probing over a power-of-two table kept at most
// half full, so a probe meets an empty slot soon. Key 0 marks an empty slot
// (no block starts at address 0, and no size is 0). The hash drops the 4
// bits that every key shares (not the 12 of a page: small persistent blocks
// sit many to a page, and would all start their probes in one slot),
// multiplies by the 64-bit golden ratio and takes bits from the middle of
// the product, where every key bit has mixed in.
//
// Erase shifts back instead of leaving a tombstone: after the erased slot
// becomes a hole, each later entry of the same run moves into the hole when
// its home slot is not cyclically between the hole and itself (moving it
// keeps it reachable from home); the run ends at the first empty slot. So
// probes never pass dead entries and never need a rebuild.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sm_internal {

class ADDRESS_MAP {
 public:
  struct ENTRY {
    std::uintptr_t key;  // 0: empty
    std::uint64_t value;
  };

  // The entry of `key`, or null. Its value may be changed in place.
  const ENTRY* find(std::uintptr_t key) const;
  ENTRY* find(std::uintptr_t key) {
    return const_cast<ENTRY*>(static_cast<const ADDRESS_MAP*>(this)->find(key));
  }

  // pre: `key` is not in the map, and not 0. False when no room can be had.
  bool insert(std::uintptr_t key, std::uint64_t value);

  // False when `key` is not in the map.
  bool erase(std::uintptr_t key);

  std::size_t size() const { return count_; }

  // Frees the table; the map is then empty.
  void release();

 private:
  std::size_t slot_of(std::uintptr_t key) const;
  std::size_t next(std::size_t slot) const { return (slot + 1) & (capacity_ - 1); }
  bool grow();

  ENTRY* slots_ = nullptr;
  std::size_t capacity_ = 0;  // 0 or a power of two
  std::size_t count_ = 0;
};

}  // namespace sm_internal
