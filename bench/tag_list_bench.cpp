// bench/tag_list_bench.cpp - the cost of filling lists, per value.
//
// Every benchmark builds a list from empty and releases it, and reports items
// per second, so that the time per value can be compared across sizes: the
// bulk paths must stay linear from 65,536 to 4,000,000 values.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "platform/storage_manager/sm_control.h"
#include "tag_list/tag_list.h"

namespace {

// Distinct non-zero tags spread over every bucket: multiplying by an odd
// constant is a bijection on 32-bit values.
std::vector<int> distinct_tags(std::int64_t n) {
  std::vector<int> tags(static_cast<std::size_t>(n));
  for (std::size_t i = 0; i < tags.size(); ++i) {
    tags[i] = static_cast<int>(static_cast<std::uint32_t>(i + 1) * 2654435761u);
  }
  return tags;
}

// No planned failure or recording left over from an earlier benchmark.
void quiet_storage_manager() { sm_control::reset(); }

void BM_BulkAppend(benchmark::State& state) {
  quiet_storage_manager();
  const std::vector<int> tags = distinct_tags(state.range(0));
  for (auto _ : state) {
    TAG_LIST list;
    benchmark::DoNotOptimize(list.add_no_check(tags.data(), static_cast<int>(tags.size())));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_BulkAddChecked(benchmark::State& state) {
  quiet_storage_manager();
  const std::vector<int> tags = distinct_tags(state.range(0));
  for (auto _ : state) {
    TAG_LIST list;
    benchmark::DoNotOptimize(list.add(tags.data(), static_cast<int>(tags.size())));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Appending to a list that already has an index, whose chains are long.
void BM_BulkAppendToIndexed(benchmark::State& state) {
  quiet_storage_manager();
  const std::vector<int> tags = distinct_tags(state.range(0));
  const int half = static_cast<int>(tags.size() / 2);
  for (auto _ : state) {
    TAG_LIST list;
    list.add_no_check(tags.data(), half);
    benchmark::DoNotOptimize(list.add_no_check(tags.data() + half, half));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_AddOneAtATime(benchmark::State& state) {
  quiet_storage_manager();
  const std::vector<int> tags = distinct_tags(state.range(0));
  for (auto _ : state) {
    TAG_LIST list;
    for (int tag : tags) benchmark::DoNotOptimize(list.add(tag));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_FindInLargeList(benchmark::State& state) {
  quiet_storage_manager();
  const std::vector<int> tags = distinct_tags(state.range(0));
  TAG_LIST list;
  list.add_no_check(tags.data(), static_cast<int>(tags.size()));
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(list.find(tags[i]));
    i = (i + 7919) % tags.size();
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_BulkAppend)->Arg(65536)->Arg(4000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BulkAddChecked)->Arg(65536)->Arg(4000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BulkAppendToIndexed)->Arg(65536)->Arg(4000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddOneAtATime)->Arg(65536)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindInLargeList)->Arg(65536)->Arg(1000000);

BENCHMARK_MAIN();
