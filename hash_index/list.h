// hash_index/list.h - one node of a bucket chain.
//
// Layout of a node, one 528-byte block of the node pool:
//
//   vptr      8   insert, lookup, erase, ~LIST
//   n_pairs   4   pairs held, 0..62 (+4 padding)
//   next      8   overflow node, null at the chain's end
//   sorted    1   first n_pairs pairs ascending by tag (+3 padding)
//   pairs   496   62 TAG_POSITION pairs
//
// 62 pairs is what fills the block. Nodes are filled by appending and sorted
// lazily (a stable sort, so equal tags keep their order of arrival) by the
// first lookup or erase that visits them; from then on insert keeps them
// sorted. A chain only grows at its end and never unlinks a node, not even an
// empty one, until the whole chain is destroyed.
#pragma once

#include <cstddef>

#include "hash_index/hash_entry.h"

class LIST final : public HASH_ENTRY {
 public:
  static constexpr int kCapacity = 62;

  // An empty, unsorted node at the end of its chain.
  LIST();
  // Destroys the rest of the chain after this node, without recursion.
  virtual ~LIST();

  LIST(const LIST&) = delete;
  LIST& operator=(const LIST&) = delete;

  // Each operates on the chain that starts at this node.
  int insert(int tag, int position) override;
  int lookup(int tag, int position) override;
  int erase(int tag) override;

  // Node storage is the node pool; null when it has no block.
  static void* operator new(std::size_t size) noexcept;
  static void operator delete(void* block) noexcept;

  int n_pairs;
  LIST* next;
  bool sorted;
  TAG_POSITION pairs[kCapacity];
};
