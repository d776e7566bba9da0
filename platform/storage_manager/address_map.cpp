// platform/storage_manager/address_map.cpp - page-aligned addresses, each
// with a value; see the header for the probing and the erase.

#include "platform/storage_manager/address_map.h"

#include <cstdlib>

namespace sm_internal {

const ADDRESS_MAP::ENTRY* ADDRESS_MAP::find(std::uintptr_t key) const {
  if (count_ == 0) return nullptr;
  for (std::size_t i = slot_of(key);; i = next(i)) {
    if (slots_[i].key == key) return &slots_[i];
    if (slots_[i].key == 0) return nullptr;
  }
}

bool ADDRESS_MAP::insert(std::uintptr_t key, std::uint64_t value) {
  if ((count_ + 1) * 2 > capacity_ && !grow()) return false;
  std::size_t i = slot_of(key);
  while (slots_[i].key != 0) i = next(i);
  slots_[i] = ENTRY{key, value};
  ++count_;
  return true;
}

bool ADDRESS_MAP::erase(std::uintptr_t key) {
  if (count_ == 0) return false;
  std::size_t hole = slot_of(key);
  for (; slots_[hole].key != key; hole = next(hole)) {
    if (slots_[hole].key == 0) return false;
  }
  for (std::size_t i = next(hole); slots_[i].key != 0; i = next(i)) {
    const std::size_t home = slot_of(slots_[i].key);
    // Distance from home to i, against the distance from the hole to i: the
    // entry may fill the hole unless its home lies after the hole.
    if (((i - home) & (capacity_ - 1)) >= ((i - hole) & (capacity_ - 1))) {
      slots_[hole] = slots_[i];
      hole = i;
    }
  }
  slots_[hole] = ENTRY{};
  --count_;
  return true;
}

void ADDRESS_MAP::release() {
  std::free(slots_);
  *this = ADDRESS_MAP{};
}

std::size_t ADDRESS_MAP::slot_of(std::uintptr_t key) const {
  return static_cast<std::size_t>((key >> 4) * 0x9E3779B97F4A7C15ULL >> 20) & (capacity_ - 1);
}

bool ADDRESS_MAP::grow() {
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

}  // namespace sm_internal
