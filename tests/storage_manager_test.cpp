// The storage manager and the kernel library on their own: what they hand
// out, what they answer to bad input, and how they stop on misuse.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "platform/kernel/zq_control.h"
#include "platform/storage_manager/sm_control.h"
#include "platform/storage_manager/storage_manager.h"
#include "tests/support/storage_checks.h"

#if defined(__linux__)
#  include <sys/mman.h>
#  include <unistd.h>
#endif

namespace {

bool aligned(const void* p, std::uintptr_t to) {
  return reinterpret_cast<std::uintptr_t>(p) % to == 0;
}

// An area made for one test and freed with it.
class AREA_FOR_TEST {
 public:
  AREA_FOR_TEST() : id(SM_create_area("test", 0)) {}
  ~AREA_FOR_TEST() { SM_free_area(id); }
  AREA_FOR_TEST(const AREA_FOR_TEST&) = delete;
  AREA_FOR_TEST& operator=(const AREA_FOR_TEST&) = delete;
  const int id;
};

using StorageManager = StorageCheckedTest;

TEST_F(StorageManager, AreaBlocksAreDistinctAlignedAndReusedOnceGivenBack) {
  AREA_FOR_TEST area;
  ASSERT_NE(area.id, 0);
  std::vector<unsigned char*> blocks;
  for (int i = 0; i < 3000; ++i) {  // several chunks
    auto* block = static_cast<unsigned char*>(SM_alloc_in_area(area.id, 56));
    ASSERT_NE(block, nullptr);
    ASSERT_TRUE(aligned(block, sizeof(void*)));
    std::memset(block, i & 0xff, 56);
    blocks.push_back(block);
  }
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    ASSERT_EQ(blocks[i][0], i & 0xff) << "a block overlaps another";
  }
  EXPECT_EQ(sm_control::live_blocks(area.id), 3000);
  SM_free_in_area(area.id, blocks[7]);
  EXPECT_EQ(SM_alloc_in_area(area.id, 56), blocks[7]);
  void* large = SM_alloc_in_area(area.id, 1 << 20);  // a mapping of its own
  ASSERT_NE(large, nullptr);
  std::memset(large, 1, 1 << 20);
  SM_free_in_area(area.id, large);
  EXPECT_EQ(sm_control::live_blocks(area.id), 3000) << "freeing the area takes the rest";
}

TEST_F(StorageManager, FreeingAnAreaReleasesItsBlocksAndForgetsItsId) {
  const int id = SM_create_area("test", 0);
  ASSERT_NE(SM_alloc_in_area(id, 128), nullptr);
  SM_free_area(id);
  EXPECT_EQ(sm_control::live_blocks(id), 0);
  for (int live : sm_control::live_areas()) EXPECT_NE(live, id);
  EXPECT_EQ(SM_alloc_in_area(id, 128), nullptr) << "a freed area's id is not reused";
  const int next = SM_create_area("test", 0);
  EXPECT_NE(next, id);
  SM_free_area(next);
}

TEST_F(StorageManager, PersistentBlocksHoldAtLeastWhatWasAsked) {
  for (std::uint64_t size : {0ull, 1ull, 100ull, 40000ull, 262144ull, 262145ull}) {
    SCOPED_TRACE(size);
    void* block = SM_alloc_persistent(size);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(aligned(block, 16));
    EXPECT_GE(static_cast<std::uint64_t>(SM_length(block)), size);
    EXPECT_EQ(SM_validate(block), 1);
    std::memset(block, 7, static_cast<std::size_t>(SM_length(block)));
    SM_free(block);
  }
}

// Growth maps blocks of one size again and again: a freed mapping is kept
// and serves that size again, but only once 16 other mappings were freed
// after it, so that freeing the old block again is still caught meanwhile.
TEST_F(StorageManager, AFreedMappingServesItsSizeAgainOnlyAfterOthersWereFreed) {
  // Kept mappings outlive a test: a size no other test asks for.
  constexpr std::uint64_t kGrowthBlock = 65536 * sizeof(int) + 3 * 4096;
  constexpr int kQuarantine = 16;
  void* first = SM_alloc_persistent(kGrowthBlock);
  ASSERT_NE(first, nullptr);
  SM_free(first);
  EXPECT_EQ(SM_validate(first), 0);
  std::vector<void*> others;
  for (int i = 0; i < kQuarantine; ++i) {
    others.push_back(SM_alloc_persistent(kGrowthBlock));
    EXPECT_NE(others.back(), first) << "allocation " << i;
  }
  for (void* other : others) SM_free(other);
  void* larger = SM_alloc_persistent(2 * kGrowthBlock);
  EXPECT_NE(larger, first);
  void* again = SM_alloc_persistent(kGrowthBlock);
  EXPECT_EQ(again, first);
  EXPECT_EQ(SM_validate(again), 1);
  EXPECT_EQ(static_cast<std::uint64_t>(SM_length(again)), kGrowthBlock);
  std::memset(again, 7, kGrowthBlock);
  SM_free(again);
  SM_free(larger);
}

// A block of up to 8,192 bytes shares a chunk and is handed out again at
// once; a larger one has a chunk of its own, held back once freed.
TEST_F(StorageManager, BlocksOver8192BytesAreHeldBackOnceFreed) {
  AREA_FOR_TEST area;
  for (std::uint64_t size : {8192ull, 8193ull, 65536ull, 1ull << 20}) {
    SCOPED_TRACE(size);
    void* block = SM_alloc_in_area(area.id, size);
    ASSERT_NE(block, nullptr);
    std::memset(block, 1, static_cast<std::size_t>(size));
    SM_free_in_area(area.id, block);
    void* next = SM_alloc_in_area(area.id, size);
    EXPECT_EQ(next == block, size <= 8192);
    SM_free_in_area(area.id, next);
  }
}

TEST_F(StorageManager, BadInputGivesNullOrNothing) {
  AREA_FOR_TEST area;
  const int freed_area = SM_create_area("test", 0);
  SM_free_area(freed_area);
  for (int id : {0, -1, 12345, freed_area}) {
    EXPECT_EQ(SM_alloc_in_area(id, 8), nullptr) << "area " << id;
  }
  for (std::uint64_t huge : {UINT64_MAX, std::uint64_t{1} << 62}) {
    EXPECT_EQ(SM_alloc_in_area(area.id, huge), nullptr);
    EXPECT_EQ(SM_alloc_persistent(huge), nullptr);
  }
  EXPECT_NE(SM_alloc_in_area(area.id, 0), nullptr) << "a size of 0 gives a block of its own";
  EXPECT_EQ(SM_length(nullptr), 0);
  EXPECT_EQ(SM_validate(nullptr), 0);
  SM_free(nullptr);
  for (int id : {area.id, 0, 12345, freed_area}) SM_free_in_area(id, nullptr);

  alignas(16) unsigned char not_ours[64] = {};
  EXPECT_EQ(SM_validate(not_ours + 32), 0);
  void* mapped = SM_alloc_persistent(1 << 20);
  SM_free(mapped);
  EXPECT_EQ(SM_validate(mapped), 0) << "a freed block";
  EXPECT_EQ(sm_control::live_persistent_blocks(), 0);
}

TEST_F(StorageManager, IsSafeFromSeveralThreads) {
  AREA_FOR_TEST area;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&area] {
      std::vector<void*> blocks;
      for (int round = 0; round < 20; ++round) {
        for (int i = 0; i < 500; ++i) blocks.push_back(SM_alloc_in_area(area.id, 528));
        void* persistent = SM_alloc_persistent(round % 2 == 0 ? 64 : 70000);
        SM_free(persistent);
        for (void* block : blocks) SM_free_in_area(area.id, block);
        blocks.clear();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(sm_control::live_blocks(area.id), 0);
  EXPECT_EQ(sm_control::live_persistent_blocks(), 0);
}

// Freed mappings of the same sizes from several threads at once, twice the
// kept mappings' budget in length, so that their pages are counted while
// other threads take and free them: no block is handed to two owners.
TEST_F(StorageManager, KeptMappingsServeOneOwnerWhileThreadsOverrunTheirBudget) {
  constexpr int kThreads = 4;
  constexpr int kLive = 80;  // per thread: 4 x 80 blocks of 1 MiB and more
  std::vector<std::thread> threads;
  std::atomic<int> bad_blocks{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &bad_blocks] {
      std::vector<unsigned char*> blocks;
      for (int round = 0; round < 8; ++round) {
        for (int i = 0; i < kLive; ++i) {
          const std::uint64_t size = (1u << 20) + 4096u * static_cast<unsigned>(i % 3);
          auto* block = static_cast<unsigned char*>(SM_alloc_persistent(size));
          if (block == nullptr) continue;
          block[0] = static_cast<unsigned char>(t);
          block[1] = static_cast<unsigned char>(i);
          blocks.push_back(block);
        }
        for (std::size_t i = 0; i < blocks.size(); ++i) {
          if (blocks[i][0] != t || blocks[i][1] != static_cast<unsigned char>(i)) ++bad_blocks;
          SM_free(blocks[i]);
        }
        blocks.clear();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(bad_blocks.load(), 0) << "a block written by another owner";
  EXPECT_EQ(sm_control::live_persistent_blocks(), 0);
}

// Areas live in 4,096 slots, slot 0 unused.
TEST_F(StorageManager, HoldsAtMost4095LiveAreas) {
  std::vector<int> made;
  for (int id = SM_create_area("test", 0); id != 0; id = SM_create_area("test", 0)) {
    made.push_back(id);
    ASSERT_LE(made.size(), 4095u);
  }
  EXPECT_EQ(sm_control::live_areas().size(), 4095u);
  SM_free_area(made.back());
  made.back() = SM_create_area("test", 0);
  EXPECT_NE(made.back(), 0) << "a freed slot serves again";
  for (int id : made) SM_free_area(id);
}

// An allocation that found the area live before SM_free_area took its lock
// must not carve into the freed slot: the next area made there would start
// with a block it never gave out.
TEST_F(StorageManager, AnAllocationRacingTheAreasFreeLeavesNothingBehind) {
  constexpr int kSlotMask = 4095;  // an id's low bits name its slot
  for (int round = 0; round < 20; ++round) {
    const int doomed = SM_create_area("test", 0);
    ASSERT_NE(doomed, 0);
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
      threads.emplace_back([&] {
        while (!stop.load()) SM_alloc_in_area(doomed, 64);
      });
    }
    while (sm_control::live_blocks(doomed) < 100) std::this_thread::yield();
    SM_free_area(doomed);
    stop = true;
    for (std::thread& thread : threads) thread.join();

    int later = SM_create_area("test", 0);
    while ((later & kSlotMask) != (doomed & kSlotMask)) {
      SM_free_area(later);
      later = SM_create_area("test", 0);
    }
    EXPECT_EQ(sm_control::live_blocks(later), 0) << "round " << round;
    SM_free_area(later);
  }
}

#if defined(__linux__)
std::size_t mapping_count() {
  std::ifstream maps("/proc/self/maps");
  return static_cast<std::size_t>(
      std::count(std::istreambuf_iterator<char>(maps), std::istreambuf_iterator<char>(), '\n'));
}

// More 64 KiB chunks than Linux's default limit of 65,530 mappings, three
// times the inverted-index benchmark's 20,000 or so: taken from shared
// reservations, they add a few hundred mappings at most.
TEST_F(StorageManager, ChunksComeFromFewMappings) {
  constexpr int kChunks = 66000;
  constexpr std::uint64_t kChunkFilling = 60000;  // one block fills a chunk
  const std::size_t before = mapping_count();
  AREA_FOR_TEST area;
  for (int i = 0; i < kChunks; ++i) {
    ASSERT_NE(SM_alloc_in_area(area.id, kChunkFilling), nullptr) << "chunk " << i;
  }
  EXPECT_LT(mapping_count(), before + kChunks / 256);
}

// Bytes of the block whose pages are resident. Mapped blocks start on a page.
std::size_t resident_bytes_of(void* block, std::size_t bytes) {
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> resident((bytes + page - 1) / page);
  if (mincore(block, bytes, resident.data()) != 0) return 0;
  return page * static_cast<std::size_t>(
                    std::count_if(resident.begin(), resident.end(), [](unsigned char r) {
                      return (r & 1u) != 0;
                    }));
}

// Frees `count` mapped blocks of `bytes`, each written over its first
// `touched` bytes; then takes as many of that size again (the kept ones, and
// past quarantine fresh ones) and answers how many bytes of them were
// resident as they came back.
std::size_t resident_on_reuse(std::uint64_t bytes, int count, std::size_t touched) {
  SM_free_area(SM_create_area("test", 0));  // gives every kept page back: the budget is unused
  std::vector<void*> blocks;
  for (int i = 0; i < count; ++i) {
    blocks.push_back(SM_alloc_persistent(bytes));
    if (blocks.back() == nullptr) return 0;
    std::memset(blocks.back(), 1, touched);
  }
  for (void* block : blocks) SM_free(block);
  std::size_t resident = 0;
  for (void*& block : blocks) {
    block = SM_alloc_persistent(bytes);
    if (block != nullptr) resident += resident_bytes_of(block, static_cast<std::size_t>(bytes));
  }
  for (void* block : blocks) SM_free(block);
  return resident;
}

// Kept mappings keep their pages up to a budget of 128 MiB. Lengths are
// charged at first; once they overrun the budget, the pages each mapping
// touched are counted instead, so many lightly touched mappings (here twice
// the budget in length) all keep theirs.
TEST_F(StorageManager, LightlyTouchedKeptMappingsKeepTheirPagesPastTheBudgetOfTheirLengths) {
  constexpr std::uint64_t kBytes = 65536 * sizeof(int) + 5 * 4096;  // no other test's size
  constexpr int kBlocks = 1000;
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  // The last 16 come back fresh, with nothing resident: the others are held
  // back until 16 other mappings were freed.
  EXPECT_EQ(resident_on_reuse(kBytes, kBlocks, 64), (kBlocks - 16) * page);
}

TEST_F(StorageManager, KeptMappingsHoldNoMoreThanTheBudgetOfResidentPages) {
  constexpr std::uint64_t kBytes = 65536 * sizeof(int) + 6 * 4096;  // no other test's size
  constexpr int kBlocks = 600;  // 161 MiB, every page written
  const std::size_t resident = resident_on_reuse(kBytes, kBlocks, kBytes);
  EXPECT_LE(resident, std::size_t{128} << 20);
  EXPECT_GE(resident, std::size_t{100} << 20) << "pages are kept up to the budget";
}
#endif

// Each misuse stops the process with a message naming the call.
using StorageManagerDeathTest = StorageCheckedTest;

TEST_F(StorageManagerDeathTest, MisuseOfAnAreaStops) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  AREA_FOR_TEST area;
  AREA_FOR_TEST other;
  auto* block = static_cast<unsigned char*>(SM_alloc_in_area(area.id, 64));
  ASSERT_NE(block, nullptr);
  alignas(16) unsigned char not_ours[64] = {};
  EXPECT_DEATH(
      {
        SM_free_in_area(area.id, block);
        SM_free_in_area(area.id, block);
      },
      "SM_free_in_area: block freed twice");
  EXPECT_DEATH(SM_free_in_area(other.id, block), "SM_free_in_area: not a block of this area");
  EXPECT_DEATH(SM_free_in_area(area.id, block + 8), "SM_free_in_area: not the start of a block");
  EXPECT_DEATH(SM_free_in_area(area.id, not_ours), "SM_free_in_area: not a block of this area");
  EXPECT_DEATH(SM_free_in_area(12345, block), "SM_free_in_area: unknown area");
  EXPECT_DEATH(SM_free_area(12345), "SM_free_area: unknown area");
}

TEST_F(StorageManagerDeathTest, MisuseOfAPersistentBlockStops) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  alignas(16) unsigned char not_ours[64] = {};
  EXPECT_DEATH(SM_free(not_ours + 32), "SM_free: not a live persistent block");
  EXPECT_DEATH(SM_length(not_ours + 32), "SM_length: not a live persistent block");
  for (std::uint64_t size : {64ull, 1ull << 20}) {  // from the heap, and mapped
    SCOPED_TRACE(size);
    EXPECT_DEATH(
        {
          void* block = SM_alloc_persistent(size);
          SM_free(block);
          SM_free(block);
        },
        "SM_free: not a live persistent block");
  }
}

// A block freed, its memory handed to a new block of the same size, then
// freed again: the stale free must not release the new block.
TEST_F(StorageManagerDeathTest, AStaleDoubleFreeStops) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        void* a = SM_alloc_persistent(65536 * sizeof(int));
        SM_free(a);
        void* b = SM_alloc_persistent(65536 * sizeof(int));
        SM_free(a);
        SM_free(b);
      },
      "SM_free: not a live persistent block");
  for (std::uint64_t size : {8193ull, 1ull << 20}) {
    SCOPED_TRACE(size);
    AREA_FOR_TEST area;
    EXPECT_DEATH(
        {
          void* a = SM_alloc_in_area(area.id, size);
          SM_free_in_area(area.id, a);
          void* b = SM_alloc_in_area(area.id, size);
          SM_free_in_area(area.id, a);
          SM_free_in_area(area.id, b);
        },
        "SM_free_in_area: block freed twice");
  }
}

// Two threads free the same block at once: one frees it, the other is told.
TEST_F(StorageManagerDeathTest, AConcurrentDoubleFreeStopsWithTheMessage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto free_twice_at_once = [](std::uint64_t size) {
    for (int round = 0; round < 1000; ++round) {
      void* block = SM_alloc_persistent(size);
      std::atomic<int> ready{0};
      const auto free_it = [&] {
        ready.fetch_add(1);
        while (ready.load() < 2) {
        }
        SM_free(block);
      };
      std::thread other(free_it);
      free_it();
      other.join();
    }
  };
  for (std::uint64_t size : {64ull, 1ull << 20}) {  // from the heap, and mapped
    SCOPED_TRACE(size);
    EXPECT_DEATH(free_twice_at_once(size), "SM_free: not a live persistent block");
  }
}

// Benchmarks link the test control for its counts: it must record nothing
// unless asked, and reset() must not switch recording back on.
TEST(TestControl, RecordsOnlyWhileAsked) {
  sm_control::set_recording(false);
  sm_control::reset();
  SM_free(nullptr);
  EXPECT_TRUE(sm_control::calls().empty());
  sm_control::set_recording(true);
  SM_free(nullptr);
  sm_control::reset();
  EXPECT_TRUE(sm_control::recording());
  sm_control::set_recording(false);
  SM_free(nullptr);
  EXPECT_TRUE(sm_control::calls().empty());
}

TEST_F(StorageManager, KernelLibraryRefusesABlockItDoesNotHold) {
  void* block = ZQ_MEMORY_alloc(0);
  ASSERT_NE(block, nullptr);
  EXPECT_TRUE(aligned(block, 16));
  EXPECT_EQ(ZQ_MEMORY_live_blocks(), 1);
  EXPECT_EQ(ZQ_MEMORY_free(block), 0);
  EXPECT_EQ(ZQ_MEMORY_free(nullptr), 0);
  EXPECT_EQ(ZQ_MEMORY_alloc(SIZE_MAX), nullptr);

  alignas(16) unsigned char not_ours[64] = {};
  testing::internal::CaptureStderr();
  EXPECT_EQ(ZQ_MEMORY_free(not_ours + 32), -1);
  EXPECT_EQ(ZQ_MEMORY_free(block), -1) << "freed twice";
  EXPECT_NE(testing::internal::GetCapturedStderr().find("not a live block"), std::string::npos);
  EXPECT_EQ(ZQ_MEMORY_live_blocks(), 0);
}

// Two threads free the same block at once: one frees it, the other is told.
TEST_F(StorageManager, KernelLibraryTellsTheSecondOfTwoThreadsFreeingABlock) {
  testing::internal::CaptureStderr();
  for (int round = 0; round < 200; ++round) {
    void* block = ZQ_MEMORY_alloc(64);
    ASSERT_NE(block, nullptr);
    std::atomic<int> ready{0};
    int answers[2] = {};
    const auto free_it = [&](int t) {
      ready.fetch_add(1);
      while (ready.load() < 2) {
      }
      answers[t] = ZQ_MEMORY_free(block);
    };
    std::thread other(free_it, 1);
    free_it(0);
    other.join();
    EXPECT_EQ(answers[0] + answers[1], -1) << "round " << round << ": one 0, one -1";
  }
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(ZQ_MEMORY_live_blocks(), 0);
}

}  // namespace
