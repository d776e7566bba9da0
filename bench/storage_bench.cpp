// bench/storage_bench.cpp - what the storage manager costs a client: memory
// per small list, resident memory over a long run of lists and of areas, and
// the time of a pool refill and of growth.
//
// Resident memory is read from /proc/self/statm, so the memory benchmarks
// report on Linux only. SmallListMemory measures the first lists the pools
// see: run it first or alone (--benchmark_filter=SmallListMemory).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/storage_manager/storage_manager.h"
#include "tag_list/tag_list.h"

#if defined(__linux__)
#  include <unistd.h>
#endif

namespace {

// Resident bytes of the process, or 0 where that cannot be read.
double resident_bytes() {
#if defined(__linux__)
  long pages_total = 0;
  long pages_resident = 0;
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return 0;
  const int read = std::fscanf(statm, "%ld %ld", &pages_total, &pages_resident);
  std::fclose(statm);
  return read == 2
             ? static_cast<double>(pages_resident) * static_cast<double>(sysconf(_SC_PAGESIZE))
             : 0;
#else
  return 0;
#endif
}

void add_tags(TAG_LIST& list, int first, int n) {
  for (int t = first; t < first + n; ++t) list.add(t);
}

// The handle, header, slot array and the allocator's own share, per list of
// 8 tags: resident memory grown by 200,000 such lists, divided by their number.
void BM_SmallListMemory(benchmark::State& state) {
  constexpr std::size_t kLists = 200000;
  double per_list = 0;
  for (auto _ : state) {
    std::vector<TAG_LIST> lists;
    lists.reserve(kLists);
    const double before = resident_bytes();
    lists.resize(kLists);
    for (TAG_LIST& list : lists) add_tags(list, 1, 8);
    per_list = (resident_bytes() - before) / static_cast<double>(kLists);
  }
  state.counters["bytes_per_list"] = per_list;
}

// Ten million list lifecycles in one process: 1,000 live lists, each filled
// with 1 to 40 tags (one in a hundred grows past 32 slots into a persistent
// block) and purged again. Resident memory must stay flat.
void BM_Soak(benchmark::State& state) {
  constexpr int kLive = 1000;
  const std::int64_t lifecycles = state.range(0);
  for (auto _ : state) {
    std::vector<TAG_LIST> lists(kLive);
    double start = 0;
    for (std::int64_t i = 0; i < lifecycles; ++i) {
      TAG_LIST& list = lists[static_cast<std::size_t>(i % kLive)];
      list.purge();
      add_tags(list, 1, i % 100 == 0 ? 40 : 1 + static_cast<int>(i % 24));
      if (i == lifecycles / 100) start = resident_bytes();
    }
    state.counters["rss_start_kb"] = start / 1024;
    state.counters["rss_end_kb"] = resident_bytes() / 1024;
  }
}

// Areas filled and freed, over and over, with persistent blocks freed
// between: resident memory after each freed area must stay where the first
// one left it, as the chunks' pages and the kept mappings' go back.
void BM_AreaSoak(benchmark::State& state) {
  constexpr int kRounds = 100;
  constexpr int kBlocks = 64 * 1024;  // 528 bytes each: 33 MiB an area
  constexpr std::uint64_t kBlockBytes = 528;
  constexpr int kPersistent = 32;  // 256 KiB each
  for (auto _ : state) {
    double after_first = 0;
    double peak = 0;
    for (int round = 0; round < kRounds; ++round) {
      const int area = SM_create_area("soak", 0);
      for (int i = 0; i < kBlocks; ++i) {
        void* block = SM_alloc_in_area(area, kBlockBytes);
        if (block != nullptr) std::memset(block, 1, kBlockBytes);
      }
      std::vector<void*> persistent;
      for (int i = 0; i < kPersistent; ++i) {
        persistent.push_back(SM_alloc_persistent(65536 * 4));
        if (persistent.back() != nullptr) std::memset(persistent.back(), 1, 65536 * 4);
      }
      peak = std::max(peak, resident_bytes());
      for (void* block : persistent) SM_free(block);
      SM_free_area(area);
      if (round == 0) after_first = resident_bytes();
    }
    state.counters["rss_peak_kb"] = peak / 1024;
    state.counters["rss_after_first_kb"] = after_first / 1024;
    state.counters["rss_after_last_kb"] = resident_bytes() / 1024;
  }
}

// A pool refill: blocks of the header and slot pools' sizes taken one by one
// from a fresh area, which is then freed whole.
void BM_PoolRefill(benchmark::State& state) {
  const std::uint64_t size = static_cast<std::uint64_t>(state.range(0));
  constexpr int kBlocks = 4096;
  for (auto _ : state) {
    const int area = SM_create_area("bench", 0);
    for (int i = 0; i < kBlocks; ++i) benchmark::DoNotOptimize(SM_alloc_in_area(area, size));
    SM_free_area(area);
  }
  state.SetItemsProcessed(state.iterations() * kBlocks);
}

// Growth: a list of 32 tags takes its 33rd and moves to a persistent block
// with an index; purge gives both back.
void BM_Growth(benchmark::State& state) {
  TAG_LIST list;
  for (auto _ : state) {
    add_tags(list, 1, 33);
    list.purge();
  }
}

// The persistent block growth asks for, alone: 65,536 slots.
void BM_PersistentBlock(benchmark::State& state) {
  for (auto _ : state) {
    void* block = SM_alloc_persistent(65536 * 4);
    benchmark::DoNotOptimize(SM_length(block));
    SM_free(block);
  }
}

// Small persistent blocks come from the C heap and are registered by
// address, many to a page: 10,000 live at once, as arrays handed to lists.
void BM_SmallPersistentBlocks(benchmark::State& state) {
  constexpr int kBlocks = 10000;
  std::vector<void*> blocks(kBlocks);
  for (auto _ : state) {
    for (void*& block : blocks) block = SM_alloc_persistent(64);
    for (void* block : blocks) SM_free(block);
  }
  state.SetItemsProcessed(state.iterations() * kBlocks);
}

}  // namespace

BENCHMARK(BM_SmallListMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Soak)->Arg(10000000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AreaSoak)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PoolRefill)->Arg(56)->Arg(128);
BENCHMARK(BM_Growth);
BENCHMARK(BM_PersistentBlock);
BENCHMARK(BM_SmallPersistentBlocks);
