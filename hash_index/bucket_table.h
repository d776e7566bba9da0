// hash_index/bucket_table.h - the 256-bucket index of a large list.
//
// Layout of a table, one 2064-byte block of the index pool:
//
//   vptr        8     insert, lookup, erase, ~HASH, clear
//   buckets  2048     256 chain heads, null for an empty bucket
//   mask        4     ANDed with the tag
//   shift       4     then a logical right shift by (shift mod 32)
//
// The table is never resized: every pair of a bucket lands in its chain. A
// bucket takes its head node only when a pair must be stored in it.
//
// The class is final: a list knows that its index is a HASH, so its calls
// need no dispatch through the table of virtual functions, which keeps its
// slots all the same.
#pragma once

#include <cstddef>

#include "base/layout_asserts.h"
#include "hash_index/bucket_node.h"
#include "hash_index/index_interface.h"
#include "storage/pools.h"

class HASH final : public HASH_ENTRY {
 public:
  static constexpr int kBuckets = 256;

  // All buckets empty. Every table the lists make has mask 255, shift 0.
  explicit HASH(unsigned int mask = 255, int shift = 0);
  // Drops every chain, then the table goes back to the index pool.
  virtual ~HASH();

  HASH(const HASH&) = delete;
  HASH& operator=(const HASH&) = delete;

  int insert(int tag, int position) override;
  int lookup(int tag, int position) override;
  int erase(int tag) override;
  // Drops every chain; the table stays in use with all buckets empty.
  virtual void clear();

  // (tag & mask) as unsigned, shifted right by shift mod 32.
  unsigned int bucket_number(int tag) const;

  // Table storage is the index pool; null when it has no block.
  static void* operator new(std::size_t size) noexcept;
  static void operator delete(void* block) noexcept;

  LIST* buckets[kBuckets];
  unsigned int mask;
  int shift;

 private:
  // The chain of bucket b, its head node created if the bucket is empty;
  // null when the node pool has no block (the bucket then stays empty).
  LIST* chain_for_store(unsigned int b);
  void drop_chains();
};

static_assert(sizeof(HASH) == tag_list::storage::pools::kIndexBlockSize,
              "a table is exactly one index-pool block");
static_assert(sizeof(HASH) == 2064, "a table is 2064 bytes");

TAG_LIST_LAYOUT_ASSERTS_BEGIN
static_assert(offsetof(HASH, buckets) == 8 && offsetof(HASH, mask) == 2056 &&
                  offsetof(HASH, shift) == 2060,
              "table fields keep their order and offsets after the vptr");
TAG_LIST_LAYOUT_ASSERTS_END

// Inserts many pairs into one table, each placed exactly where HASH::insert
// would place it, in time linear in the pairs plus the chains' lengths: per
// bucket it remembers the first node that may still have room, instead of
// walking the chain from its head for every pair.
// pre: while a HASH_FILL is in use, its table is changed only through it (an
// erase or a clear would leave the remembered nodes stale).
class HASH_FILL {
 public:
  explicit HASH_FILL(HASH& table);

  // As table.insert(tag, position).
  int insert(int tag, int position);

 private:
  HASH& table_;
  LIST* first_with_room_[HASH::kBuckets];  // null: not yet looked up
};
