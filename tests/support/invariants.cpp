// tests/support/invariants.cpp - the list and pool invariant checks.

#include "tests/support/invariants.h"

#include <sstream>
#include <string>

#include "hash_index/bucket_table.h"
#include "platform/storage_manager/sm_control.h"
#include "storage/pools.h"
#include "tests/support/list_access.h"
#include "tests/support/pool_access.h"

namespace {

// Builds a fault description in one expression: FAULT() << "..." << x.
class FAULT {
 public:
  template <class T>
  FAULT& operator<<(const T& part) {
    text_ << part;
    return *this;
  }
  // The conversion lets a function returning std::string end with `return FAULT() << ...`; the
  // temporary lives until the full expression ends, so the chained FAULT& references stay valid
  // while the text is taken.
  operator std::string() const { return text_.str(); }

 private:
  std::ostringstream text_;
};

// Counts the non-zero entries in slots 0..high_index. With high_index -1 the loop never runs and
// the answer is 0. The caller must already have checked that high_index lies below capacity.
int non_zero_slots(const VIRTUAL_LIST& header) {
  int count = 0;
  for (int p = 0; p <= header.high_index; ++p) count += header.slots[p] != 0;
  return count;
}

std::string header_fault(const VIRTUAL_LIST& header) {
  // Without a slot array, the only acceptable state is high_index -1.
  if (header.slots == nullptr) {
    if (header.high_index == -1) return {};
    return FAULT() << "no slots but high_index " << header.high_index;
  }
  // This range check must come before the n_valid check, because non_zero_slots reads every slot
  // up to high_index. For example, with capacity 32, high_index may be -1..31.
  if (header.high_index < -1 || header.high_index >= header.capacity) {
    return FAULT() << "high_index " << header.high_index << " outside -1.." << header.capacity - 1;
  }
  if (header.n_valid != non_zero_slots(header)) {
    return FAULT() << "n_valid " << header.n_valid << " but " << non_zero_slots(header)
                   << " non-zero slots";
  }
  // A slot array taken from the pool must have exactly the pool's fixed size.
  if (header.method == AM_POOL && header.capacity != VIRTUAL_LIST::kPooledSlots) {
    return FAULT() << "a pooled array of " << header.capacity << " slots";
  }
  return {};
}

std::string node_fault(const LIST& node) {
  // The pair count is bounded before the loop below reads the pairs.
  if (node.n_pairs < 0 || node.n_pairs > LIST::kCapacity) {
    return FAULT() << "a node holds " << node.n_pairs << " pairs";
  }
  // Unsorted nodes may hold pairs in any order. Sorted ones need non-decreasing tags; equal
  // neighbours pass.
  if (!node.sorted) return {};
  for (int i = 1; i < node.n_pairs; ++i) {
    if (node.pairs[i - 1].tag > node.pairs[i].tag) {
      return FAULT() << "a sorted node has tag " << node.pairs[i - 1].tag << " before "
                     << node.pairs[i].tag;
    }
  }
  return {};
}

// Every pair names a non-zero slot holding its tag, sits in that tag's
// bucket, and no slot is named twice; with one pair per valid slot in all.
std::string index_fault(const VIRTUAL_LIST& header) {
  const HASH& index = *header.index;
  // Marks the positions already named, to catch duplicates. header_fault has already checked that
  // high_index >= -1, so the size is at least 0.
  std::vector<bool> indexed(static_cast<std::size_t>(header.high_index + 1));
  int pairs = 0;
  for (unsigned int b = 0; b < HASH::kBuckets; ++b) {
    for (const LIST* node = index.buckets[b]; node != nullptr; node = node->next) {
      if (std::string fault = node_fault(*node); !fault.empty()) return fault;
      for (int i = 0; i < node->n_pairs; ++i) {
        const TAG_POSITION pair = node->pairs[i];
        // Short-circuit order matters: the position is range-checked before slots[position] is
        // read.
        if (pair.position < 0 || pair.position > header.high_index ||
            header.slots[pair.position] != pair.tag || pair.tag == 0) {
          return FAULT() << "pair (" << pair.tag << ", " << pair.position
                         << ") names no slot holding its tag";
        }
        if (index.bucket_number(pair.tag) != b) {
          return FAULT() << "tag " << pair.tag << " in bucket " << b;
        }
        if (indexed[static_cast<std::size_t>(pair.position)]) {
          return FAULT() << "position " << pair.position << " indexed twice";
        }
        indexed[static_cast<std::size_t>(pair.position)] = true;
        ++pairs;
      }
    }
  }
  // No position is named twice and each pair names a non-zero slot, so equal counts mean each
  // valid slot is indexed exactly once. For example, n_valid 3 with 2 pairs means one slot is
  // unindexed.
  if (pairs != header.n_valid) {
    return FAULT() << "the index holds " << pairs << " pairs for " << header.n_valid
                   << " valid slots";
  }
  return {};
}

// Each chained node is one block from the node pool.
int nodes_of(const HASH& index) {
  int count = 0;
  for (const LIST* head : index.buckets) {
    for (const LIST* node = head; node != nullptr; node = node->next) ++count;
  }
  return count;
}

// The order matches the COUNTS indices: header 0, slot 1, node 2, index 3.
const char* const kPoolNames[] = {"header", "slot", "node", "index"};

// Blocks of pool i that are neither free nor accounted for.
int unaccounted_blocks(int i) {
  const FIXED_POOL& pool = *all_pools()[static_cast<std::size_t>(i)];
  // Blocks the storage manager handed this pool, less those on its free list, gives the blocks in
  // use.
  return sm_control::live_blocks(pool.area) - free_block_count(pool);
}

}  // namespace

std::string list_fault(const TAG_LIST& list) {
  const VIRTUAL_LIST* header = header_of(list);
  if (header == nullptr) return {};
  // Header faults are checked first because index_fault relies on high_index and the slots being
  // consistent.
  if (std::string fault = header_fault(*header); !fault.empty()) return fault;
  if (header->index == nullptr) return {};
  return index_fault(*header);
}

// The pools' in-use counts at construction become the fixed baseline that fault() adds to.
POOL_LEDGER::POOL_LEDGER() : elsewhere_(in_use_elsewhere()) {}

POOL_LEDGER::COUNTS POOL_LEDGER::in_use_elsewhere() {
  COUNTS counts{};
  for (int i = 0; i < kPools; ++i) counts[static_cast<std::size_t>(i)] = unaccounted_blocks(i);
  return counts;
}

void POOL_LEDGER::add_blocks_of(const TAG_LIST& list, COUNTS& counts) {
  const VIRTUAL_LIST* header = header_of(list);
  if (header == nullptr) return;
  counts[0] += 1;
  // A slot array costs a pool block only when it came from the pool; adopted arrays live
  // elsewhere.
  if (header->slots != nullptr && header->method == AM_POOL) counts[1] += 1;
  if (header->index != nullptr) {
    counts[2] += nodes_of(*header->index);
    counts[3] += 1;
  }
}

std::string POOL_LEDGER::fault(const std::vector<const TAG_LIST*>& lists) const {
  COUNTS in_use = elsewhere_;
  // For example, a baseline of 2 header blocks plus 3 listed headers expects 5. If 6 are in use,
  // the header pool is reported, since the pools are checked in order and the first mismatch wins.
  for (const TAG_LIST* list : lists) add_blocks_of(*list, in_use);
  for (int i = 0; i < kPools; ++i) {
    const int expected = in_use[static_cast<std::size_t>(i)];
    const int actual = unaccounted_blocks(i);
    if (actual != expected) {
      return FAULT() << "the " << kPoolNames[i] << " pool has " << actual
                     << " blocks in use, the lists account for " << expected;
    }
  }
  return {};
}
