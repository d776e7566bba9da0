// hash_index/bucket_node.h - one node of a bucket chain.
//
// Layout of a node, one 528-byte block of the node pool:
//
//   vptr      8   insert, lookup, erase, ~LIST
//   n_pairs   4   pairs held, 0..62 (+4 padding)
//   next      8   overflow node, null at the chain's end
//   sorted    1   first n_pairs pairs ascending by tag (+3 padding)
//   pairs   496   62 TAG_POSITION pairs (+4 tail padding)
//
// 62 pairs is what fills the block: 28 bytes of header, 62 * 8 of pairs,
// rounded up to the pointer alignment. Nodes are filled by appending and sorted
// lazily (a stable sort, so equal tags keep their order of arrival) by the
// first lookup or erase that visits them; from then on insert keeps them
// sorted. A chain only grows at its end and never unlinks a node, not even an
// empty one, until the whole chain is destroyed.
#pragma once

#include <cstddef>

#include "base/layout_asserts.h"
#include "hash_index/index_interface.h"
#include "storage/pools.h"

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

 private:
  // Where a walk down the chain found a tag's first pair.
  struct FOUND {
    LIST* node;  // null when no node holds the tag
    int at;      // index of the pair in node
    LIST* last;  // the chain's last node, set when node is null
  };

  // Sorts each node it visits (every node when the tag is absent) and stops
  // at the first node holding the tag.
  FOUND find_first(int tag);
  // pre: sorted. Index of the tag's first pair in this node, or -1.
  int search(int tag) const;
  void sort_once();
  // pre: this node has room or is the chain's last node. Stores the pair
  // here or in a new node linked after this one: 1, or -7.
  int store(int tag, int position);
  // pre: n_pairs < kCapacity. Keeps a sorted node sorted, equal tags in
  // their order of arrival.
  void put(int tag, int position);
  // pre: 0 <= at < n_pairs. Closes the gap; the vacated place reads (0, -1).
  int remove_at(int at);
};

static_assert(sizeof(TAG_POSITION) == 8 && alignof(TAG_POSITION) == 4,
              "a pair is two packed int32, so 62 of them take 496 bytes");
static_assert(sizeof(LIST) == tag_list::storage::pools::kNodeBlockSize,
              "a node is exactly one node-pool block");
static_assert(sizeof(LIST) == 528, "a node is 528 bytes");

TAG_LIST_LAYOUT_ASSERTS_BEGIN
static_assert(offsetof(LIST, n_pairs) == 8 && offsetof(LIST, next) == 16 &&
                  offsetof(LIST, sorted) == 24 && offsetof(LIST, pairs) == 28,
              "node fields keep their order and offsets after the vptr");
TAG_LIST_LAYOUT_ASSERTS_END
