// tests/hash_index_test.cpp - white-box tests of the bucket node chain, the
// 256-bucket table and the bulk filler, over the shipped storage manager.
//
// Every test ends with the node and index pools as they were at its start:
// each block the pools ever took from their areas is back on the free list,
// exactly once (the fixture checks it).

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "hash_index/bucket_node.h"
#include "hash_index/bucket_table.h"
#include "platform/storage_manager/sm_control.h"
#include "storage/pools.h"
#include "tests/support/list_access.h"
#include "tests/support/pool_access.h"
#include "tests/support/storage_checks.h"

namespace pools = tag_list::storage::pools;

#if defined(_WIN32)
#  include <windows.h>
#else
#  include <pthread.h>
#endif

namespace {

using sm_control::Failure;
using PAIRS = std::vector<std::pair<int, int>>;  // (tag, position)
using CHAIN = std::unique_ptr<LIST>;
using TABLE = std::unique_ptr<HASH>;

// ---- pools ------------------------------------------------------------------

std::set<void*> free_set(const FIXED_POOL& pool) {
  const std::vector<void*> blocks = free_blocks(pool);
  return {blocks.begin(), blocks.end()};
}

int live_nodes() { return sm_control::live_blocks(pools::node().area); }

// No block of the pool is in use, and every block that was free at the start
// still is.
void expect_all_free(const FIXED_POOL& pool, const std::set<void*>& at_start, const char* name) {
  const std::vector<void*> now = free_blocks(pool);
  const std::set<void*> unique(now.begin(), now.end());
  EXPECT_EQ(unique.size(), now.size()) << name << " pool: a block is on the free list twice";
  EXPECT_EQ(static_cast<int>(now.size()), sm_control::live_blocks(pool.area))
      << name << " pool: blocks still in use";
  EXPECT_TRUE(std::includes(unique.begin(), unique.end(), at_start.begin(), at_start.end()))
      << name << " pool: a block that was free is missing";
}

// ---- chains and tables ------------------------------------------------------

std::vector<const LIST*> nodes_of(const LIST* head) {
  std::vector<const LIST*> nodes;
  for (const LIST* node = head; node != nullptr; node = node->next) nodes.push_back(node);
  return nodes;
}

std::vector<int> pair_counts(const LIST* head) {
  std::vector<int> counts;
  for (const LIST* node : nodes_of(head)) counts.push_back(node->n_pairs);
  return counts;
}

PAIRS pairs_of(const LIST& node) {
  PAIRS pairs;
  for (int i = 0; i < node.n_pairs; ++i)
    pairs.emplace_back(node.pairs[i].tag, node.pairs[i].position);
  return pairs;
}

bool all_buckets_empty(const HASH& table) {
  return std::all_of(std::begin(table.buckets), std::end(table.buckets),
                     [](const LIST* head) { return head == nullptr; });
}

TABLE make_table(unsigned int mask = 255, int shift = 0) {
  TABLE table(new HASH(mask, shift));
  EXPECT_NE(table, nullptr);
  return table;
}

CHAIN make_chain() {
  CHAIN head(new LIST);
  EXPECT_NE(head, nullptr);
  return head;
}

// Tags first, first + 1, ... at positions 0, 1, ...
void insert_run(HASH_ENTRY& entry, int first, int count) {
  for (int i = 0; i < count; ++i) ASSERT_EQ(entry.insert(first + i, i), 1);
}

void expect_same_chains(const HASH& a, const HASH& b) {
  for (int k = 0; k < HASH::kBuckets; ++k) {
    const std::vector<const LIST*> left = nodes_of(a.buckets[k]);
    const std::vector<const LIST*> right = nodes_of(b.buckets[k]);
    ASSERT_EQ(left.size(), right.size()) << "bucket " << k;
    for (std::size_t n = 0; n < left.size(); ++n) {
      EXPECT_EQ(left[n]->sorted, right[n]->sorted) << "bucket " << k << " node " << n;
      EXPECT_EQ(pairs_of(*left[n]), pairs_of(*right[n])) << "bucket " << k << " node " << n;
    }
  }
}

// Runs `job` on a thread with a 256 KiB stack: far less than destroying a
// long chain would take with a frame per node.
template <typename JOB>
void run_on_small_stack(JOB& job) {
  constexpr unsigned kStack = 256 * 1024;
#if defined(_WIN32)
  HANDLE thread = CreateThread(
      nullptr, kStack,
      [](LPVOID arg) -> DWORD {
        (*static_cast<JOB*>(arg))();
        return 0;
      },
      &job, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  ASSERT_NE(thread, nullptr);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
#else
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, kStack), 0);
  pthread_t thread;
  const int created = pthread_create(
      &thread, &attr,
      [](void* arg) -> void* {
        (*static_cast<JOB*>(arg))();
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attr);
  ASSERT_EQ(created, 0);
  pthread_join(thread, nullptr);
#endif
}

class HashIndexTest : public StorageCheckedTest {
 protected:
  void SetUp() override {
    StorageCheckedTest::SetUp();
    node_free_ = free_set(pools::node());
    index_free_ = free_set(pools::index());
  }
  void TearDown() override {
    expect_all_free(pools::node(), node_free_, "node");
    expect_all_free(pools::index(), index_free_, "index");
    StorageCheckedTest::TearDown();
  }

 private:
  std::set<void*> node_free_;
  std::set<void*> index_free_;
};

using ListChain = HashIndexTest;
using HashTable = HashIndexTest;
using HashFill = HashIndexTest;
using HashRandomized = HashIndexTest;

// ---- the bucket node chain --------------------------------------------------

TEST_F(ListChain, FillsNodesOf62PairsThenLinksTheNext) {
  struct CASE {
    int pairs;
    std::vector<int> per_node;
  };
  const CASE cases[] = {
      {1, {1}},            // a single pair
      {61, {61}},          // one short of full
      {62, {62}},          // exactly full: no second node yet
      {63, {62, 1}},       // the first overflow links a node holding only it
      {124, {62, 62}},     // two full nodes
      {125, {62, 62, 1}},  // a third
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.pairs);
    CHAIN head = make_chain();
    insert_run(*head, 1, c.pairs);
    EXPECT_EQ(pair_counts(head.get()), c.per_node);
    int tag = 1;
    for (const LIST* node : nodes_of(head.get())) {
      EXPECT_FALSE(node->sorted);  // inserts alone never sort
      for (int i = 0; i < node->n_pairs; ++i, ++tag) EXPECT_EQ(node->pairs[i].tag, tag);
    }
  }
}

TEST_F(ListChain, SortsOnFirstVisitThenInsertsInPlace) {
  CHAIN head = make_chain();
  ASSERT_EQ(head->insert(5, 0), 1);
  ASSERT_EQ(head->insert(3, 1), 1);
  ASSERT_EQ(head->insert(4, 2), 1);
  EXPECT_FALSE(head->sorted);
  EXPECT_EQ(pairs_of(*head), (PAIRS{{5, 0}, {3, 1}, {4, 2}}));

  EXPECT_EQ(head->lookup(4, -1), 2);
  EXPECT_TRUE(head->sorted);
  EXPECT_EQ(pairs_of(*head), (PAIRS{{3, 1}, {4, 2}, {5, 0}}));

  EXPECT_EQ(head->insert(1, 3), 1);   // before all: the front
  EXPECT_EQ(head->insert(8, 4), 1);   // after all: appended
  EXPECT_EQ(head->insert(4, 5), 1);   // after the 4 already there
  EXPECT_EQ(head->insert(-3, 6), 1);  // negative tags sort first
  EXPECT_EQ(head->insert(8, 7), 1);   // equal to the last: appended
  EXPECT_TRUE(head->sorted);
  EXPECT_EQ(pairs_of(*head),
            (PAIRS{{-3, 6}, {1, 3}, {3, 1}, {4, 2}, {4, 5}, {5, 0}, {8, 4}, {8, 7}}));
  EXPECT_EQ(head->lookup(-3, -1), 6);
  EXPECT_EQ(head->lookup(1, -1), 3);
  EXPECT_EQ(head->lookup(8, -1), 4);
}

TEST_F(ListChain, DuplicatesComeOutInOrderOfArrival) {
  CHAIN head = make_chain();
  // Arrive unsorted among other tags; the stable sort must keep 1, 3, 4.
  for (const auto& [tag, position] : PAIRS{{9, 0}, {5, 1}, {2, 2}, {5, 3}, {5, 4}, {7, 6}}) {
    ASSERT_EQ(head->insert(tag, position), 1);
  }
  EXPECT_EQ(head->lookup(5, -1), 1);
  ASSERT_TRUE(head->sorted);
  EXPECT_EQ(head->insert(5, 5), 1);  // sorted insertion lands after the other 5s
  for (int expected : {1, 3, 4, 5}) {
    EXPECT_EQ(head->lookup(5, -1), expected);
    EXPECT_EQ(head->erase(5), expected);
  }
  EXPECT_EQ(head->lookup(5, -1), -1);
  EXPECT_EQ(head->erase(5), -1);
  EXPECT_EQ(pairs_of(*head), (PAIRS{{2, 2}, {7, 6}, {9, 0}}));
}

// A search first asks a node's last pair; it answers only when no earlier
// pair of the node, or earlier node, holds the same tag.
TEST_F(ListChain, LastPairAnswersOnlyAsTheTagsFirstPair) {
  CHAIN head = make_chain();
  ASSERT_EQ(head->insert(9, 0), 1);
  EXPECT_EQ(head->lookup(9, -1), 0);  // a node of one pair
  ASSERT_EQ(head->insert(9, 1), 1);   // appended after the sort: a second 9 at the end
  EXPECT_EQ(head->lookup(9, -1), 0);
  EXPECT_EQ(head->erase(9), 0);
  EXPECT_EQ(head->lookup(9, -1), 1);  // now alone at the end

  CHAIN chain = make_chain();
  insert_run(*chain, 1, 62);            // node 1 ends with 62
  ASSERT_EQ(chain->insert(62, 62), 1);  // node 2 holds only another 62
  EXPECT_EQ(chain->lookup(62, -1), 61);
  EXPECT_EQ(chain->erase(62), 61);
  EXPECT_EQ(chain->lookup(62, -1), 62);
}

TEST_F(ListChain, ChainOrderBeatsOrderOfArrival) {
  CHAIN head = make_chain();
  insert_run(*head, 100, 62);         // node 1 full
  ASSERT_EQ(head->insert(7, 62), 1);  // node 2 gets the older 7
  ASSERT_EQ(head->erase(100), 0);     // room in node 1 again
  ASSERT_EQ(head->insert(7, 63), 1);  // the newer 7 goes to node 1
  ASSERT_EQ(pair_counts(head.get()), (std::vector<int>{62, 1}));

  EXPECT_EQ(head->lookup(7, -1), 63);
  EXPECT_EQ(head->erase(7), 63);
  EXPECT_EQ(head->lookup(7, -1), 62);
  EXPECT_EQ(head->erase(7), 62);
  EXPECT_EQ(head->erase(7), -1);
}

TEST_F(ListChain, OrdersTagsAsSignedValuesUpToTheExtremes) {
  CHAIN head = make_chain();
  const PAIRS stored = {{INT_MAX, 0}, {-3, 1}, {2, 2}, {INT_MIN, 3}, {-1, 4}, {0, 5}};
  for (const auto& [tag, position] : stored) ASSERT_EQ(head->insert(tag, position), 1);
  for (const auto& [tag, position] : stored) EXPECT_EQ(head->lookup(tag, -1), position) << tag;
  EXPECT_EQ(pairs_of(*head), (PAIRS{{INT_MIN, 3}, {-3, 1}, {-1, 4}, {0, 5}, {2, 2}, {INT_MAX, 0}}));
  for (int absent : {INT_MIN + 1, -2, 1, INT_MAX - 1}) EXPECT_EQ(head->lookup(absent, -1), -1);

  // A node whose range excludes the extremes.
  CHAIN narrow = make_chain();
  ASSERT_EQ(narrow->insert(-3, 0), 1);
  ASSERT_EQ(narrow->insert(2, 1), 1);
  for (int absent : {INT_MIN, INT_MAX}) {
    EXPECT_EQ(narrow->lookup(absent, -1), -1);
    EXPECT_EQ(narrow->erase(absent), -1);
  }
  EXPECT_EQ(narrow->lookup(-3, -1), 0);
}

TEST_F(ListChain, LookupAddsOnlyWhenGivenAPosition) {
  CHAIN head = make_chain();
  EXPECT_EQ(head->lookup(9, -1), -1);
  EXPECT_EQ(head->n_pairs, 0);
  EXPECT_TRUE(head->sorted);  // an empty node visited is only marked sorted
  EXPECT_EQ(head->lookup(9, 4), -1);
  EXPECT_EQ(pairs_of(*head), (PAIRS{{9, 4}}));
  EXPECT_EQ(head->lookup(9, 6), 4);  // found: nothing added, whatever the position
  EXPECT_EQ(pairs_of(*head), (PAIRS{{9, 4}}));
  EXPECT_EQ(head->lookup(0, 7), -1);  // the chain takes any tag, 0 included
  EXPECT_EQ(head->lookup(0, -1), 7);
}

TEST_F(ListChain, BadPositionsChangeNothing) {
  CHAIN head = make_chain();
  ASSERT_EQ(head->insert(3, 0), 1);
  ASSERT_EQ(head->insert(1, 1), 1);
  for (int bad : {-1, -2, INT_MIN}) EXPECT_EQ(head->insert(4, bad), -5) << bad;
  for (int bad : {-2, -3, INT_MIN}) EXPECT_EQ(head->lookup(4, bad), -5) << bad;
  for (int bad : {-2, INT_MIN}) EXPECT_EQ(head->lookup(3, bad), -5) << bad;
  EXPECT_FALSE(head->sorted);  // a refused lookup visits no node
  EXPECT_EQ(pairs_of(*head), (PAIRS{{3, 0}, {1, 1}}));
}

TEST_F(ListChain, LookupAddsToTheLastNodeInsertToTheFirstWithRoom) {
  CHAIN head = make_chain();
  insert_run(*head, 1, 124);      // two full nodes
  ASSERT_EQ(head->erase(10), 9);  // room in the first
  ASSERT_EQ(pair_counts(head.get()), (std::vector<int>{61, 62}));

  EXPECT_EQ(head->lookup(500, 200), -1);  // the last node is full: a new one
  EXPECT_EQ(pair_counts(head.get()), (std::vector<int>{61, 62, 1}));
  EXPECT_EQ(head->lookup(400, 201), -1);  // now the last node has room
  EXPECT_EQ(pair_counts(head.get()), (std::vector<int>{61, 62, 2}));
  // The visit sorted the new node, so the smaller tag went in front.
  EXPECT_EQ(pairs_of(*nodes_of(head.get())[2]), (PAIRS{{400, 201}, {500, 200}}));

  EXPECT_EQ(head->insert(600, 202), 1);  // insert fills the room in front
  EXPECT_EQ(pair_counts(head.get()), (std::vector<int>{62, 62, 2}));
  EXPECT_EQ(head->lookup(600, -1), 202);
}

TEST_F(ListChain, EmptiedNodeStaysLinkedAndTakesPairsAgain) {
  CHAIN head = make_chain();
  insert_run(*head, 1, 63);
  const LIST* second = head->next;
  ASSERT_NE(second, nullptr);

  EXPECT_EQ(head->erase(63), 62);
  EXPECT_EQ(head->next, second);  // still linked, though empty
  EXPECT_EQ(second->n_pairs, 0);
  EXPECT_EQ(second->pairs[0].tag, 0);  // the vacated place
  EXPECT_EQ(second->pairs[0].position, -1);
  EXPECT_EQ(head->insert(70, 100), 1);  // the first node is full: the empty one takes it
  EXPECT_EQ(pairs_of(*second), (PAIRS{{70, 100}}));

  // Erasing from the middle closes the gap and marks the place left at the end.
  EXPECT_EQ(head->erase(10), 9);
  EXPECT_EQ(head->n_pairs, 61);
  EXPECT_EQ(head->pairs[8].tag, 9);
  EXPECT_EQ(head->pairs[9].tag, 11);
  EXPECT_EQ(head->pairs[61].tag, 0);
  EXPECT_EQ(head->pairs[61].position, -1);
  EXPECT_TRUE(head->sorted);

  for (int tag = 1; tag <= 62; ++tag) {
    if (tag != 10) {
      ASSERT_EQ(head->erase(tag), tag - 1);
    }
  }
  EXPECT_EQ(pair_counts(head.get()), (std::vector<int>{0, 1}));
  EXPECT_EQ(head->insert(71, 101), 1);  // the emptied head is the first with room
  EXPECT_EQ(pair_counts(head.get()), (std::vector<int>{1, 1}));
  EXPECT_EQ(head->lookup(71, -1), 101);
  EXPECT_EQ(head->lookup(70, -1), 100);
}

TEST_F(ListChain, SearchSortsOnlyTheNodesItVisits) {
  CHAIN head = make_chain();
  for (int i = 0; i < 63; ++i) ASSERT_EQ(head->insert(1000 - i, i), 1);  // descending
  const LIST* second = head->next;
  EXPECT_EQ(head->lookup(990, -1), 10);  // found in the head
  EXPECT_TRUE(head->sorted);
  EXPECT_FALSE(second->sorted);
  EXPECT_EQ(head->lookup(938, -1), 62);  // only the second node holds it
  EXPECT_TRUE(second->sorted);

  CHAIN other = make_chain();
  for (int i = 0; i < 63; ++i) ASSERT_EQ(other->insert(i, i), 1);
  EXPECT_EQ(other->erase(5000), -1);  // a miss visits every node
  EXPECT_TRUE(other->sorted);
  EXPECT_TRUE(other->next->sorted);
}

TEST_F(ListChain, NodePoolFailureLeavesTheChainAsItWas) {
  CHAIN head = make_chain();
  insert_run(*head, 1, 62);
  const PAIRS before = pairs_of(*head);
  {
    DRAINED_POOL drained(pools::node());
    const int live = live_nodes();
    sm_control::fail_area_alloc(1, Failure::from_then_on);
    EXPECT_EQ(head->insert(100, 62), -7);
    EXPECT_EQ(head->lookup(100, 62), -7);
    EXPECT_EQ(head->next, nullptr);
    EXPECT_EQ(pairs_of(*head), before);  // already in order, so the sort moved nothing
    EXPECT_TRUE(head->sorted);           // the failed lookup still visited it
    EXPECT_EQ(live_nodes(), live);

    sm_control::reset();  // blocks are back
    EXPECT_EQ(head->insert(100, 62), 1);
    EXPECT_EQ(head->lookup(101, 63), -1);
  }
  EXPECT_EQ(pair_counts(head.get()), (std::vector<int>{62, 2}));
  EXPECT_EQ(head->lookup(100, -1), 62);
}

TEST_F(ListChain, LongChainIsDestroyedWithoutDeepRecursion) {
  constexpr int kNodes = 100000;
  sm_control::set_recording(false);
  TABLE table = make_table();
  LIST* tail = new LIST;
  ASSERT_NE(tail, nullptr);
  table->buckets[0] = tail;
  for (int i = 1; i < kNodes; ++i) {
    tail->next = new LIST;
    ASSERT_NE(tail->next, nullptr);
    tail = tail->next;
    ASSERT_EQ(tail->insert(i * 256, i), 1);
  }
  EXPECT_GE(live_nodes(), kNodes);
  auto destroy = [&table] { table.reset(); };
  run_on_small_stack(destroy);
  EXPECT_EQ(table, nullptr);
}

// ---- the table --------------------------------------------------------------

TEST_F(HashTable, BucketNumberMasksThenShiftsLogically) {
  struct CASE {
    unsigned int mask;
    int shift;
    int tag;
    unsigned int bucket;
  };
  const CASE cases[] = {
      {255, 0, 0, 0},
      {255, 0, 256, 0},
      {255, 0, -256, 0},
      {255, 0, 300, 44},
      {255, 0, -1, 255},  // two's complement: the low eight bits
      {255, 0, 255, 255},
      {255, 0, INT_MIN, 0},
      {255, 0, INT_MAX, 255},
      {0xff00u, 8, 0x1234, 0x12},
      {0xff00u, 40, 0x1234, 0x12},   // only the shift's low five bits count
      {0xff00u, -24, 0x1234, 0x12},  // -24 is 8 in its low five bits
      {0xffffffffu, 32, 5, 5},       // a shift of 32 is a shift of 0
      {0xffffffffu, 24, -1, 255},    // logical: zeros come in from the left
      {0xffffffffu, 31, INT_MIN, 1},
      {0xffffffffu, 0, INT_MIN, 0x80000000u},
      {65535, 0, 256, 256},
  };
  for (const CASE& c : cases) {
    TABLE table = make_table(c.mask, c.shift);
    EXPECT_EQ(table->bucket_number(c.tag), c.bucket)
        << "mask " << c.mask << " shift " << c.shift << " tag " << c.tag;
  }
}

TEST_F(HashTable, NewTableSearchesAndErasesWithoutTakingANode) {
  TABLE table = make_table();
  sm_control::clear_calls();
  const std::set<void*> free_before = free_set(pools::node());
  for (int tag : {5, 0, -1, 261, INT_MIN, INT_MAX}) {
    EXPECT_EQ(table->lookup(tag, -1), -1) << tag;
    EXPECT_EQ(table->erase(tag), -1) << tag;
    EXPECT_EQ(table->lookup(tag, -2), -5) << tag;
    EXPECT_EQ(table->insert(tag, -1), -5) << tag;
  }
  EXPECT_TRUE(all_buckets_empty(*table));
  EXPECT_TRUE(sm_control::calls().empty());
  EXPECT_EQ(free_set(pools::node()), free_before);
}

TEST_F(HashTable, TagsSharingABucketStayApart) {
  TABLE table = make_table();
  ASSERT_EQ(table->insert(5, 0), 1);
  EXPECT_EQ(table->lookup(5, -1), 0);
  EXPECT_EQ(table->lookup(261, -1), -1);
  EXPECT_EQ(table->erase(261), -1);

  ASSERT_EQ(table->insert(-1, 3), 1);
  ASSERT_EQ(table->insert(255, 4), 1);
  EXPECT_EQ(pair_counts(table->buckets[255]), (std::vector<int>{2}));
  EXPECT_EQ(table->lookup(-1, -1), 3);
  EXPECT_EQ(table->lookup(255, -1), 4);
  EXPECT_EQ(table->erase(-1), 3);
  EXPECT_EQ(table->lookup(-1, -1), -1);
  EXPECT_EQ(table->lookup(255, -1), 4);
  EXPECT_EQ(table->lookup(5, -1), 0);
}

TEST_F(HashTable, LookupTakesAHeadNodeOnlyToStore) {
  TABLE table = make_table();
  EXPECT_EQ(table->lookup(7, 2), -1);
  ASSERT_NE(table->buckets[7], nullptr);
  EXPECT_EQ(pairs_of(*table->buckets[7]), (PAIRS{{7, 2}}));
  EXPECT_EQ(table->lookup(7, -1), 2);
  EXPECT_EQ(table->lookup(7, 9), 2);
  EXPECT_EQ(pairs_of(*table->buckets[7]), (PAIRS{{7, 2}}));
}

TEST_F(HashTable, BadPositionsChangeNothing) {
  TABLE table = make_table();
  ASSERT_EQ(table->insert(259, 0), 1);
  ASSERT_EQ(table->insert(3, 1), 1);
  for (int bad : {-1, -2, INT_MIN}) {
    EXPECT_EQ(table->insert(3, bad), -5);
    EXPECT_EQ(table->insert(4, bad), -5);
  }
  for (int bad : {-2, INT_MIN}) {
    EXPECT_EQ(table->lookup(3, bad), -5);
    EXPECT_EQ(table->lookup(4, bad), -5);
  }
  EXPECT_EQ(table->buckets[4], nullptr);
  EXPECT_FALSE(table->buckets[3]->sorted);
  EXPECT_EQ(pairs_of(*table->buckets[3]), (PAIRS{{259, 0}, {3, 1}}));
}

TEST_F(HashTable, NodePoolFailureLeavesTheBucketEmpty) {
  TABLE table = make_table();
  {
    DRAINED_POOL drained(pools::node());
    const int live = live_nodes();
    sm_control::fail_area_alloc(1, Failure::from_then_on);
    EXPECT_EQ(table->insert(9, 0), -7);
    EXPECT_EQ(table->lookup(9, 0), -7);
    EXPECT_EQ(table->lookup(9, -1), -1);
    EXPECT_TRUE(all_buckets_empty(*table));
    EXPECT_EQ(live_nodes(), live);

    sm_control::reset();  // blocks are back
    EXPECT_EQ(table->insert(9, 0), 1);
  }
  EXPECT_EQ(table->lookup(9, -1), 0);
}

TEST_F(HashTable, WiderMaskRefusesBucketsAbove255) {
  TABLE table = make_table(65535, 0);
  EXPECT_EQ(table->insert(256, 1), -6);
  EXPECT_EQ(table->lookup(256, 1), -1);  // refused: nothing added either
  EXPECT_EQ(table->lookup(256, -1), -1);
  EXPECT_EQ(table->erase(256), -1);
  EXPECT_EQ(table->insert(-1, 1), -6);  // 65535
  // The position is judged before the bucket.
  EXPECT_EQ(table->insert(256, -1), -5);
  EXPECT_EQ(table->lookup(256, -2), -5);
  EXPECT_TRUE(all_buckets_empty(*table));

  EXPECT_EQ(table->insert(255, 2), 1);
  EXPECT_EQ(table->lookup(255, -1), 2);
  EXPECT_EQ(table->insert(65536 + 17, 3), 1);  // masked to 17
  EXPECT_EQ(table->lookup(17, -1), -1);
  EXPECT_EQ(table->lookup(65536 + 17, -1), 3);
}

TEST_F(HashTable, ClearReturnsEveryNodeAndKeepsTheTable) {
  TABLE table = make_table(0xff0u, 4);
  // Tag 16 * b lands in bucket b: 40 buckets of 75 pairs, two nodes each.
  for (int i = 0; i < 3000; ++i) ASSERT_EQ(table->insert((i % 40) * 16, i), 1);
  ASSERT_EQ(pair_counts(table->buckets[39]), (std::vector<int>{62, 13}));
  EXPECT_EQ(table->lookup(39 * 16, -1), 39);
  table->clear();
  EXPECT_TRUE(all_buckets_empty(*table));
  EXPECT_EQ(static_cast<int>(free_blocks(pools::node()).size()), live_nodes());
  EXPECT_EQ(table->mask, 0xff0u);
  EXPECT_EQ(table->shift, 4);
  for (int b = 0; b < 40; ++b) EXPECT_EQ(table->lookup(b * 16, -1), -1);

  EXPECT_EQ(table->insert(39 * 16, 7), 1);
  EXPECT_EQ(table->lookup(39 * 16, -1), 7);
  EXPECT_EQ(pair_counts(table->buckets[39]), (std::vector<int>{1}));
}

TEST_F(HashTable, DestructorReturnsTheNodesAndTheTable) {
  TABLE table = make_table();
  for (int i = 0; i < 20000; ++i) ASSERT_EQ(table->insert(i, i), 1);  // two nodes a bucket
  EXPECT_GE(live_nodes(), 512);
  void* block = table.get();
  table.reset();
  EXPECT_EQ(pools::index().free_head, block);  // the table's block came back last
  EXPECT_EQ(static_cast<int>(free_blocks(pools::node()).size()), live_nodes());
}

// ---- the bulk filler --------------------------------------------------------

TEST_F(HashFill, PlacesEveryPairWhereInsertWould) {
  // Mask 0x1ff: tags with bit 8 set fall in buckets above 255.
  TABLE one_by_one = make_table(0x1ffu, 0);
  TABLE filled = make_table(0x1ffu, 0);
  // The same history for both: full chains, room in a middle node, an
  // emptied node, sorted and unsorted nodes, empty buckets.
  for (HASH* table : {one_by_one.get(), filled.get()}) {
    for (int i = 0; i < 200; ++i) ASSERT_EQ(table->insert((i % 4) * 512 + 1, i), 1);
    for (int i = 0; i < 62; ++i) ASSERT_EQ(table->insert(2 + 512 * i, i), 1);
    ASSERT_EQ(table->erase(1), 0);  // bucket 1: room in the head, full nodes after it
    ASSERT_EQ(table->lookup(513, -1), 1);
    for (int i = 0; i < 62; ++i) ASSERT_EQ(table->erase(2 + 512 * i), i);  // bucket 2: empty head
  }
  expect_same_chains(*one_by_one, *filled);

  std::mt19937 rng(7);
  std::uniform_int_distribution<int> tag_of(-2000, 2000);
  HASH_FILL fill(*filled);
  std::optional<DRAINED_POOL> drained;
  for (int step = 0; step < 6000; ++step) {
    if (step == 3000) {  // a window in which the node pool has nothing
      drained.emplace(pools::node());
      sm_control::fail_area_alloc(1, Failure::from_then_on);
    } else if (step == 3500) {
      sm_control::reset();
      drained.reset();
    }
    const int tag = step % 3 == 0 ? tag_of(rng) % 8 : tag_of(rng);  // a few long chains
    const int position = step % 97 == 0 ? -1 - step : step;
    const int expected = one_by_one->insert(tag, position);
    ASSERT_EQ(fill.insert(tag, position), expected) << "step " << step << " tag " << tag;
  }
  expect_same_chains(*one_by_one, *filled);
}

// ---- against a model --------------------------------------------------------

using PAIR_SET = std::multiset<std::pair<int, int>>;

PAIR_SET pair_set(const std::multimap<int, int>& model) { return {model.begin(), model.end()}; }

// The pairs a table holds; and checks of what every node must satisfy. Positions handed out in
// increasing order stand for order of arrival, since a pair never moves from one node to another.
PAIR_SET held_pairs(const HASH& table) {
  PAIR_SET held;
  for (int b = 0; b < HASH::kBuckets; ++b) {
    for (const LIST* node : nodes_of(table.buckets[b])) {
      EXPECT_GE(node->n_pairs, 0);
      EXPECT_LE(node->n_pairs, LIST::kCapacity);
      for (int i = 0; i < node->n_pairs; ++i) {
        const TAG_POSITION& pair = node->pairs[i];
        EXPECT_EQ(table.bucket_number(pair.tag), static_cast<unsigned int>(b));
        held.emplace(pair.tag, pair.position);
        if (i == 0) continue;
        const TAG_POSITION& before = node->pairs[i - 1];
        if (node->sorted) {
          EXPECT_TRUE(before.tag < pair.tag ||
                      (before.tag == pair.tag && before.position < pair.position))
              << "sorted node out of order at " << i;
        } else {
          EXPECT_LT(before.position, pair.position) << "unsorted node not in order of arrival";
        }
      }
    }
  }
  return held;
}

// The tag's first pair by definition: in the first node, in chain order, that
// holds the tag, the one that arrived there first. -1 when there is none.
int first_pair(const HASH& table, int tag) {
  for (const LIST* node : nodes_of(table.buckets[table.bucket_number(tag)])) {
    int first = -1;
    for (int i = 0; i < node->n_pairs; ++i) {
      const TAG_POSITION& pair = node->pairs[i];
      if (pair.tag == tag && (first == -1 || pair.position < first)) first = pair.position;
    }
    if (first != -1) return first;
  }
  return -1;
}

bool remove_pair(std::multimap<int, int>& model, int tag, int position) {
  auto [begin, end] = model.equal_range(tag);
  for (auto it = begin; it != end; ++it) {
    if (it->second == position) {
      model.erase(it);
      return true;
    }
  }
  return false;
}

TEST_F(HashRandomized, HoldsExactlyThePairsOfAModel) {
  std::mt19937 rng(20240611);
  std::uniform_int_distribution<int> percent(0, 99);
  std::uniform_int_distribution<int> high(-30, 30);
  std::uniform_int_distribution<int> low(0, 3);
  // New nodes come from the storage manager, where planned failures bite.
  DRAINED_POOL drained(pools::node());
  TABLE table = make_table();
  std::multimap<int, int> model;
  int next_position = 0;
  bool failure_planned = false;
  int failures = 0;

  // 61 tags in each of 4 buckets (including 0 and negative tags), so chains
  // grow long, hold many duplicates and get emptied nodes back in use.
  for (int op = 1; op <= 60000; ++op) {
    SCOPED_TRACE(op);
    if (op % 25000 == 0) {  // the cleared table is filled again from the pool's free list
      table->clear();
      model.clear();
    }
    if (!failure_planned && percent(rng) == 0) {
      sm_control::fail_area_alloc(1);  // bites when the free list is next empty
      failure_planned = true;
    }
    const int tag = high(rng) * 256 + low(rng);
    const int first = first_pair(*table, tag);
    const bool held = model.count(tag) != 0;
    ASSERT_EQ(first != -1, held);
    // A -7 is only right when a planned failure met an empty free list; the
    // pair is then not stored.
    auto failed = [&failure_planned, &failures](int result) {
      if (result != -7 || !failure_planned) return false;
      failure_planned = false;
      ++failures;
      return true;
    };
    const int kind = percent(rng);
    if (kind < 35) {
      const int position = next_position++;
      const int result = table->insert(tag, position);
      if (!failed(result)) {
        ASSERT_EQ(result, 1);
        model.emplace(tag, position);
      }
    } else if (kind < 55) {
      const int position = next_position++;
      const int result = table->lookup(tag, position);
      if (held) {
        ASSERT_EQ(result, first);
      } else if (!failed(result)) {
        ASSERT_EQ(result, -1);
        model.emplace(tag, position);
      }
    } else if (kind < 70) {
      ASSERT_EQ(table->lookup(tag, -1), first);
    } else {
      const int erased = table->erase(tag);
      ASSERT_EQ(erased, first);
      if (held) {
        ASSERT_TRUE(remove_pair(model, tag, erased));
      }
    }
    if (op % 1000 == 0) {
      ASSERT_EQ(held_pairs(*table), pair_set(model));
    }
  }
  EXPECT_EQ(held_pairs(*table), pair_set(model));
  EXPECT_GT(model.size(), 1000u);  // the chains did get long
  EXPECT_GT(failures, 0);
}

}  // namespace
