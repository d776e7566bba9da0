// tests/fixed_pool_test.cpp - FIXED_POOL over the shipped storage manager,
// watched through its test control, on pools that the tests make for
// themselves.

#include "storage/fixed_pool.h"

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/storage_manager/sm_control.h"
#include "platform/storage_manager/storage_manager.h"
#include "tests/support/call_log.h"
#include "tests/support/pool_access.h"
#include "tests/support/sanitizers.h"
#include "tests/support/storage_checks.h"

namespace {

using sm_control::Failure;
using LOG = std::vector<std::string>;

std::string area_text(int area) { return std::to_string(area); }

class FixedPoolTest : public StorageCheckedTest {
 protected:
  static constexpr int kBlockSize = 64;

  // A pool of the test's own, over a new area; torn down by destroy_pool or
  // at the end of the test.
  FIXED_POOL& make_pool(int block_size = kBlockSize) {
    pool_.emplace(block_size);
    return *pool_;
  }
  void destroy_pool() { pool_.reset(); }

  // A block fresh from the area, named for the call log.
  void* new_block(const char* name) {
    void* block = pool_->allocate();
    EXPECT_NE(block, nullptr);
    names_[block] = name;
    return block;
  }

  LOG log() const { return call_log(names_); }

  void TearDown() override {
    pool_.reset();
    StorageCheckedTest::TearDown();
  }

  std::optional<FIXED_POOL> pool_;
  BLOCK_NAMES names_;
};

TEST_F(FixedPoolTest, CreationMakesOneAreaForEveryBlockSize) {
  // 8: a block that is only its link; then the sizes of the library's pools.
  for (const int size : {8, 56, 128, 528, 2064}) {
    SCOPED_TRACE(size);
    sm_control::clear_calls();
    FIXED_POOL& pool = make_pool(size);
    ASSERT_EQ(sm_control::calls().size(), 2u);
    const int area = sm_control::calls()[1].area;
    EXPECT_EQ(log(),
              (LOG{"SM_init_module()", "SM_create_area(\"VEVI Heap\", 0) -> " + area_text(area)}));
    EXPECT_NE(area, 0);
    EXPECT_EQ(pool.area, area);
    EXPECT_EQ(pool.free_head, nullptr);
    EXPECT_EQ(pool.block_size, size);

    sm_control::clear_calls();
    void* block = pool.allocate();
    names_[block] = "A";
    EXPECT_EQ(log(), (LOG{"SM_alloc_in_area(" + area_text(area) + ", " + std::to_string(size) +
                          ") -> A"}));
    pool.release(block);
    destroy_pool();
  }
}

TEST_F(FixedPoolTest, ReleasedBlockComesBackWithoutAStorageManagerCall) {
  FIXED_POOL& pool = make_pool();
  void* a = new_block("A");
  pool.release(a);
  EXPECT_EQ(pool.free_head, a);
  sm_control::clear_calls();
  EXPECT_EQ(pool.allocate(), a);
  EXPECT_TRUE(log().empty());
  EXPECT_EQ(pool.free_head, nullptr);
}

TEST_F(FixedPoolTest, FreeListIsLastInFirstOut) {
  FIXED_POOL& pool = make_pool();
  void* a = new_block("A");
  void* b = new_block("B");
  void* c = new_block("C");
  void* d = new_block("D");
  pool.release(a);
  pool.release(b);
  pool.release(d);
  sm_control::clear_calls();
  EXPECT_EQ(pool.allocate(), d);
  EXPECT_EQ(pool.allocate(), b);
  EXPECT_EQ(pool.allocate(), a);
  EXPECT_TRUE(log().empty()) << "no call while the free list has a block";

  void* e = pool.allocate();  // the free list is empty again
  names_[e] = "E";
  EXPECT_EQ(log(), (LOG{"SM_alloc_in_area(" + area_text(pool.area) + ", 64) -> E"}));
  EXPECT_EQ(sm_control::live_blocks(pool.area), 5);
  for (void* block : {a, b, c, d, e}) pool.release(block);
}

TEST_F(FixedPoolTest, ReusedBlockIsNotCleared) {
  FIXED_POOL& pool = make_pool();
  auto* a = static_cast<unsigned char*>(new_block("A"));
  auto* b = static_cast<unsigned char*>(new_block("B"));
  std::memset(a, 0xA1, kBlockSize);
  std::memset(b, 0xB2, kBlockSize);
  pool.release(a);
  pool.release(b);  // free list: B -> A -> null

  ASSERT_EQ(pool.allocate(), b);
  EXPECT_EQ(link_of(b), a) << "B still holds its link to A";
  ASSERT_EQ(pool.allocate(), a);
  EXPECT_EQ(link_of(a), nullptr) << "A, the last free block, holds a null link";
  for (int i = 8; i < kBlockSize; ++i) {
    ASSERT_EQ(a[i], 0xA1) << "byte " << i;
    ASSERT_EQ(b[i], 0xB2) << "byte " << i;
  }
  pool.release(a);
  pool.release(b);
}

TEST_F(FixedPoolTest, FailedAreaAllocationReturnsNullAndChangesNothing) {
  FIXED_POOL& pool = make_pool();
  const int area = pool.area;
  sm_control::clear_calls();
  sm_control::fail_area_alloc(1);
  EXPECT_EQ(pool.allocate(), nullptr);
  EXPECT_EQ(log(), (LOG{"SM_alloc_in_area(" + area_text(area) + ", 64) -> null"}));
  EXPECT_EQ(pool.area, area);
  EXPECT_EQ(pool.free_head, nullptr);
  EXPECT_EQ(pool.block_size, kBlockSize);

  // The next allocation asks again, and gets a block.
  sm_control::clear_calls();
  void* a = new_block("A");
  EXPECT_EQ(log(), (LOG{"SM_alloc_in_area(" + area_text(area) + ", 64) -> A"}));
  pool.release(a);

  // A planned failure does not touch a pool that still has a free block.
  sm_control::fail_area_alloc(1);
  EXPECT_EQ(pool.allocate(), a);
  EXPECT_EQ(pool.allocate(), nullptr);
  pool.release(a);
}

TEST_F(FixedPoolTest, TeardownHandsBackFreeBlocksMostRecentFirstThenTheArea) {
  FIXED_POOL& pool = make_pool();
  const int area = pool.area;
  void* a = new_block("A");
  void* b = new_block("B");
  void* c = new_block("C");
  pool.release(a);
  pool.release(b);
  pool.release(c);
  sm_control::clear_calls();
  destroy_pool();
  const std::string id = area_text(area);
  EXPECT_EQ(log(), (LOG{"SM_free_in_area(" + id + ", C)", "SM_free_in_area(" + id + ", B)",
                        "SM_free_in_area(" + id + ", A)", "SM_free_area(" + id + ")"}));
  EXPECT_EQ(sm_control::live_blocks(area), 0);
}

TEST_F(FixedPoolTest, TeardownLeavesBlocksInUseToTheArea) {
  FIXED_POOL& pool = make_pool();
  const int area = pool.area;
  new_block("A");
  void* b = new_block("B");
  new_block("C");
  pool.release(b);
  sm_control::clear_calls();
  destroy_pool();
  const std::string id = area_text(area);
  EXPECT_EQ(log(), (LOG{"SM_free_in_area(" + id + ", B)", "SM_free_area(" + id + ")"}));
  for (int live : sm_control::live_areas()) EXPECT_NE(live, area);
}

TEST_F(FixedPoolTest, TeardownWithoutAnAreaMakesNoCall) {
  FIXED_POOL& pool = make_pool();
  const int area = pool.area;
  void* a = new_block("A");
  pool.release(a);
  pool.area = 0;  // as if SM_create_area had answered 0
  sm_control::clear_calls();
  destroy_pool();
  EXPECT_TRUE(log().empty());
  EXPECT_EQ(sm_control::live_blocks(area), 1) << "the free block stays unreleased";
  SM_free_area(area);  // the test's own clean-up
}

#if TAG_LIST_TEST_ADDRESS_SANITIZER
// Under AddressSanitizer the pool poisons a released block past its link, so
// a list that kept using a block it gave back is caught at the first touch.
using FixedPoolDeathTest = FixedPoolTest;

TEST_F(FixedPoolDeathTest, TouchingAReleasedBlockPastItsLinkIsReported) {
  FIXED_POOL& pool = make_pool();
  auto* block = static_cast<unsigned char*>(new_block("A"));
  pool.release(block);
  EXPECT_DEATH(block[sizeof(void*)] = 0x5A, "use-after-poison");
}
#endif

}  // namespace
