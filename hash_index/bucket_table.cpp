// hash_index/bucket_table.cpp - the 256-bucket table over the bucket chains,
// and its bulk filler.

#include "hash_index/bucket_table.h"

#include "base/prefetch.h"
#include "base/result_codes.h"

namespace pools = tag_list::storage::pools;
namespace result = tag_list::base::result;

namespace {

// Only a table with a wider mask (or a shift that keeps high bits) can
// produce these.
bool out_of_range(unsigned int bucket) {
  return bucket >= static_cast<unsigned int>(HASH::kBuckets);
}

}  // namespace

HASH::HASH(unsigned int bucket_mask, int bucket_shift)
    : buckets{}, mask(bucket_mask), shift(bucket_shift) {}

HASH::~HASH() { drop_chains(); }

void* HASH::operator new(std::size_t) noexcept { return pools::index().allocate(); }

void HASH::operator delete(void* block) noexcept {
  if (block != nullptr) pools::index().release(block);
}

unsigned int HASH::bucket_number(int tag) const {
  // Conversion to unsigned is modular and the shift count stays below 32, so
  // every tag, negative ones included, is well defined.
  const unsigned int masked = static_cast<unsigned int>(tag) & mask;
  return masked >> (static_cast<unsigned int>(shift) & 31u);
}

LIST* HASH::chain_for_store(unsigned int b) {
  if (buckets[b] == nullptr) buckets[b] = new LIST;
  return buckets[b];
}

void HASH::drop_chains() {
  for (LIST*& head : buckets) {
    delete head;  // the head's destructor releases the rest of its chain
    head = nullptr;
  }
}

int HASH::insert(int tag, int position) {
  if (position < 0) return result::kOutOfRange;
  const unsigned int b = bucket_number(tag);
  if (out_of_range(b)) return result::kNoRoom;
  LIST* head = chain_for_store(b);
  return head != nullptr ? head->insert(tag, position) : result::kNoNode;
}

int HASH::lookup(int tag, int position) {
  if (position < -1) return result::kOutOfRange;
  // Every table the lists make has mask 255 and shift 0: the bucket's line
  // is asked for while the mask and shift are still on their way.
  tag_list::base::prefetch(&buckets[static_cast<unsigned int>(tag) & 255u]);
  const unsigned int b = bucket_number(tag);
  if (out_of_range(b)) return result::kNotFound;
  if (buckets[b] != nullptr) return buckets[b]->lookup(tag, position);
  // An empty bucket holds nothing; it takes a node only to store the pair.
  if (position == -1) return result::kNotFound;
  LIST* head = chain_for_store(b);
  if (head == nullptr) return result::kNoNode;
  const int stored = head->insert(tag, position);
  return stored == result::kDone ? result::kNotFound : stored;
}

int HASH::erase(int tag) {
  const unsigned int b = bucket_number(tag);
  if (out_of_range(b) || buckets[b] == nullptr) return result::kNotFound;
  return buckets[b]->erase(tag);
}

void HASH::clear() { drop_chains(); }

HASH_FILL::HASH_FILL(HASH& table) : table_(table), first_with_room_{} {}

int HASH_FILL::insert(int tag, int position) {
  if (position < 0) return result::kOutOfRange;
  const unsigned int b = table_.bucket_number(tag);
  if (out_of_range(b)) return result::kNoRoom;
  LIST*& room = first_with_room_[b];
  if (room == nullptr) {
    // An empty bucket gets its head exactly as the table's insert makes it.
    if (table_.buckets[b] == nullptr) return table_.insert(tag, position);
    room = table_.buckets[b];
  }
  // Every node before `room` is full and, with only inserts going on, stays
  // full; so `room` only moves forward and the chain is walked once in all.
  while (room->n_pairs == LIST::kCapacity && room->next != nullptr) room = room->next;
  return room->insert(tag, position);
}
