// tests/support/invariants.h - what must hold of every list and every pool
// between two operations, whatever the operations returned.
//
// Each check answers with a description of the first fault it found, empty
// when there is none, so that tests and the fuzzer can both use it. They read
// a list's header through header_of, the one test-access
// point, so only white-box test programs (those that link the library's
// objects and so own its pools) can use them.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "tag_list/tag_list.h"

// The header and index invariants of one list: n_valid counts the non-zero
// slots in 0..high_index, high_index lies below capacity (and is -1 without
// slots), a pooled array has 32 slots, and an index holds exactly one pair
// (slots[p], p) for every non-zero slot p, each in its own bucket, in nodes
// of 0..62 pairs whose sorted ones are in order. Empty when all hold, else
// the first fault found.
std::string list_fault(const TAG_LIST& list);

// The pools' books: every block the storage manager gave a pool is on the
// pool's free list or in use by a list. Blocks in use by anything other than
// the lists named (another fixture, a drained pool) are counted at
// construction and taken as constant.
class POOL_LEDGER {
 public:
  POOL_LEDGER();

  // Blocks taken from the storage manager == free blocks + blocks the given
  // lists use (+ those in use elsewhere at construction), for every pool.
  // Empty when the books balance, else the first pool that does not.
  std::string fault(const std::vector<const TAG_LIST*>& lists) const;

 private:
  static constexpr int kPools = 4;  // header, slot, node, index
  using COUNTS = std::array<int, kPools>;

  static COUNTS in_use_elsewhere();
  static void add_blocks_of(const TAG_LIST& list, COUNTS& counts);

  COUNTS elsewhere_;
};
