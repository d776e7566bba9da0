// bench/peer_bench.cpp - TAG_LIST side by side with the containers a user
// would pick instead: a vector searched linearly, std::unordered_set (with an
// unordered_map of counts for the adds without check) and absl's flat hash
// set and map.
//
// Each case runs on every peer in the same process; the run ends with a
// table of TAG_LIST's time as a ratio of each peer's (below 1: TAG_LIST is
// faster), the bytes per tag that each holds at 8, 1,000 and 65,536 tags per
// list, and the facts of the inverted-index corpus. The vector is left out
// of cases where its linear search makes the case quadratic.
// The inverted index is built warm (again and again in this process) and
// cold (once in a fresh process of its own, see index_cold_build).
// Read the ratios, not the times: the machine is shared.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/corpus.h"
#include "bench/peers.h"
#include "bench/process_clock.h"
#include "platform/storage_manager/sm_control.h"
#include "platform/storage_manager/storage_manager.h"
#include "storage/pools.h"

namespace pools = tag_list::storage::pools;

namespace {

using peers::FLAT_HASH_PEER;
using peers::TAG_LIST_PEER;
using peers::UNORDERED_PEER;
using peers::VECTOR_PEER;

const char* const kPeerNames[] = {TAG_LIST_PEER::kName, VECTOR_PEER::kName, UNORDERED_PEER::kName,
                                  FLAT_HASH_PEER::kName};

// ---- Workloads ----

// n distinct non-zero tags in a random-looking order: multiplying by an odd
// constant is a bijection on 32-bit values.
std::vector<int> random_tags(std::size_t n, std::uint32_t salt = 0) {
  std::vector<int> tags(n);
  for (std::size_t i = 0; i < n; ++i) {
    tags[i] = static_cast<int>((static_cast<std::uint32_t>(i + 1) ^ salt) * 2654435761u);
  }
  return tags;
}

std::vector<int> sequential_tags(std::size_t n) {
  std::vector<int> tags(n);
  for (std::size_t i = 0; i < n; ++i) tags[i] = static_cast<int>(i + 1);
  return tags;
}

std::vector<int> shuffled(std::vector<int> tags) {
  std::shuffle(tags.begin(), tags.end(), std::mt19937(12345));
  return tags;
}

template <class PEER>
void fill(PEER& peer, const std::vector<int>& tags) {
  for (int tag : tags) peer.add(tag);
}

// The tags are distinct: the vector need not search them one by one.
template <>
void fill(VECTOR_PEER& peer, const std::vector<int>& tags) {
  peer.append_all(tags.data(), static_cast<int>(tags.size()));
}

// ---- Single lists ----

// The common case: a short-lived list of a few tags.
template <class PEER>
void small_cycle(benchmark::State& state, std::size_t n) {
  const std::vector<int> tags = random_tags(1 << 16);
  std::size_t at = 0;
  for (auto _ : state) {
    PEER peer;
    const int* t = tags.data() + at;
    for (std::size_t i = 0; i < n; ++i) peer.add(t[i]);
    benchmark::DoNotOptimize(peer.find(t[2]));
    benchmark::DoNotOptimize(peer.find(t[n - 1]));
    at = (at + n) & 0xffff;
  }
}

template <class PEER>
void add_each(benchmark::State& state, const std::vector<int>& tags) {
  for (auto _ : state) {
    PEER peer;
    for (int tag : tags) benchmark::DoNotOptimize(peer.add(tag));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(tags.size()));
}

template <class PEER>
void add_sequential(benchmark::State& state, std::size_t n) {
  add_each<PEER>(state, sequential_tags(n));
}

template <class PEER>
void add_random(benchmark::State& state, std::size_t n) {
  add_each<PEER>(state, random_tags(n));
}

template <class PEER>
void add_no_check(benchmark::State& state, std::size_t n) {
  const std::vector<int> tags = random_tags(n);
  for (auto _ : state) {
    PEER peer;
    for (int tag : tags) peer.add_no_check(tag);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}

// One find per iteration, the tags visited in a random order.
template <class PEER>
void find_among(benchmark::State& state, const std::vector<int>& stored,
                const std::vector<int>& queries) {
  PEER peer;
  peer.add_all(stored.data(), static_cast<int>(stored.size()));
  std::size_t at = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(peer.find(queries[at]));
    if (++at == queries.size()) at = 0;
  }
}

template <class PEER>
void find_in(benchmark::State& state, std::size_t n, bool hits) {
  find_among<PEER>(state, random_tags(n), shuffled(random_tags(n, hits ? 0u : 0x80000000u)));
}

// Tags that share their low 8 bits all fall in one bucket of the index.
template <class PEER>
void find_hit_one_bucket(benchmark::State& state, std::size_t n) {
  std::vector<int> tags = random_tags(n);
  for (int& tag : tags) tag = static_cast<int>(static_cast<unsigned int>(tag) & ~0xffu) | 7;
  std::sort(tags.begin(), tags.end());
  tags.erase(std::unique(tags.begin(), tags.end()), tags.end());
  find_among<PEER>(state, tags, shuffled(tags));
}

template <class PEER>
void find_hit(benchmark::State& state, std::size_t n) {
  find_in<PEER>(state, n, true);
}

template <class PEER>
void find_miss(benchmark::State& state, std::size_t n) {
  find_in<PEER>(state, n, false);
}

// Removes every tag of a full list, in random order.
template <class PEER>
void remove_all(benchmark::State& state, std::size_t n) {
  const std::vector<int> tags = random_tags(n);
  const std::vector<int> order = shuffled(tags);
  for (auto _ : state) {
    state.PauseTiming();
    auto peer = std::make_unique<PEER>();
    fill(*peer, tags);
    state.ResumeTiming();
    for (int tag : order) benchmark::DoNotOptimize(peer->remove(tag));
    state.PauseTiming();
    peer.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}

template <class PEER>
void walk(benchmark::State& state, std::size_t n) {
  PEER peer;
  fill(peer, random_tags(n));
  for (auto _ : state) {
    unsigned int sum = 0;
    peer.walk([&sum](int tag) { sum += static_cast<unsigned int>(tag); });
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}

// Two lists of the same tags, added in different orders.
template <class PEER>
void equal(benchmark::State& state, std::size_t n) {
  PEER a;
  PEER b;
  const std::vector<int> tags = random_tags(n);
  fill(a, tags);
  fill(b, shuffled(tags));
  for (auto _ : state) benchmark::DoNotOptimize(a.equals(b));
}

// Fills an empty list with n distinct tags in one call of `bulk`.
template <class PEER>
void bulk(benchmark::State& state, std::size_t n, void (PEER::*bulk_call)(const int*, int)) {
  const std::vector<int> tags = random_tags(n);
  for (auto _ : state) {
    PEER peer;
    (peer.*bulk_call)(tags.data(), static_cast<int>(n));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}

template <class PEER>
void bulk_add(benchmark::State& state, std::size_t n) {
  bulk<PEER>(state, n, &PEER::add_all);
}

template <class PEER>
void bulk_append(benchmark::State& state, std::size_t n) {
  bulk<PEER>(state, n, &PEER::append_all);
}

// ---- Many lists: an inverted index of the header corpus ----

template <class PEER>
std::unique_ptr<std::vector<PEER>> build_index(const corpus::CORPUS& c) {
  auto index = std::make_unique<std::vector<PEER>>(static_cast<std::size_t>(c.n_terms));
  for (const corpus::OCCURRENCE& o : c.occurrences) {
    (*index)[static_cast<std::size_t>(o.term)].add(o.doc);
  }
  return index;
}

// Terms drawn by occurrence, so frequent terms are asked about more often.
std::vector<int> query_terms(const corpus::CORPUS& c, std::size_t n) {
  std::mt19937 random(777);
  std::uniform_int_distribution<std::size_t> pick(0, c.occurrences.size() - 1);
  std::vector<int> terms(n);
  for (int& term : terms) term = c.occurrences[pick(random)].term;
  return terms;
}

template <class PEER>
void index_build(benchmark::State& state, std::size_t) {
  const corpus::CORPUS& c = corpus::headers();
  for (auto _ : state) {
    auto index = build_index<PEER>(c);
    state.PauseTiming();
    index.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(c.occurrences.size()));
}

// ---- The first build in a fresh process ----
//
// A build in a process that has built before finds its memory mapped and
// its pools stocked; the first one pays for every page it touches. Each
// iteration runs this program again with --cold-build=PEER: the child reads
// the corpus, builds the index once and prints the CPU time (user and
// system, so the page faults count) of the build alone.

constexpr const char* kColdBuildFlag = "--cold-build=";

template <class PEER>
double timed_build(const corpus::CORPUS& c) {
  const double start = process_cpu_seconds();
  auto index = build_index<PEER>(c);
  const double seconds = process_cpu_seconds() - start;
  benchmark::DoNotOptimize(index.get());
  return seconds;
}

// The child's side: 0 when `peer` names a peer, after printing the seconds.
int run_cold_build(const std::string& peer) {
  const corpus::CORPUS& c = corpus::headers();
  double seconds = -1.0;
  if (peer == TAG_LIST_PEER::kName) seconds = timed_build<TAG_LIST_PEER>(c);
  if (peer == VECTOR_PEER::kName) seconds = timed_build<VECTOR_PEER>(c);
  if (peer == UNORDERED_PEER::kName) seconds = timed_build<UNORDERED_PEER>(c);
  if (peer == FLAT_HASH_PEER::kName) seconds = timed_build<FLAT_HASH_PEER>(c);
  if (seconds < 0.0) return 2;
  std::printf("%.9f\n", seconds);
  return 0;
}

// The parent's side: the child's build time in seconds, or -1 when it failed.
double cold_build_in_child(const char* peer) {
  int out[2];
  if (pipe(out) != 0) return -1.0;
  const std::string flag = std::string(kColdBuildFlag) + peer;
  char self[] = "/proc/self/exe";
  char* const argv[] = {self, const_cast<char*>(flag.c_str()), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, self, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string answer;
  char chunk[64];
  for (ssize_t got; spawned == 0 && (got = read(out[0], chunk, sizeof chunk)) > 0;) {
    answer.append(chunk, static_cast<std::size_t>(got));
  }
  close(out[0]);
  int status = 0;
  if (spawned != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    return -1.0;
  }
  return std::strtod(answer.c_str(), nullptr);
}

// Manual time: the child's CPU time of its build, not the parent's wait.
template <class PEER>
void index_cold_build(benchmark::State& state, std::size_t) {
  const corpus::CORPUS& c = corpus::headers();
  for (auto _ : state) {
    const double seconds = cold_build_in_child(PEER::kName);
    if (seconds < 0.0) {
      state.SkipWithError("the child build failed");
      break;
    }
    state.SetIterationTime(seconds);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(c.occurrences.size()));
}

// 1,000,000 membership queries: is document d in the list of term t?
template <class PEER>
void index_find(benchmark::State& state, std::size_t) {
  const corpus::CORPUS& c = corpus::headers();
  const auto index = build_index<PEER>(c);
  constexpr std::size_t kQueries = 1000000;
  const std::vector<int> terms = query_terms(c, kQueries);
  std::mt19937 random(99);
  std::uniform_int_distribution<int> doc(1, c.n_docs);
  std::vector<int> docs(kQueries);
  for (int& d : docs) d = doc(random);
  for (auto _ : state) {
    int hits = 0;
    for (std::size_t i = 0; i < kQueries; ++i) {
      hits += (*index)[static_cast<std::size_t>(terms[i])].find(docs[i]) ? 1 : 0;
    }
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kQueries));
}

// 10,000 two-term queries: the shorter list walked, each of its documents
// looked up in the longer one.
template <class PEER>
void index_intersect(benchmark::State& state, std::size_t) {
  const corpus::CORPUS& c = corpus::headers();
  const auto index = build_index<PEER>(c);
  constexpr std::size_t kPairs = 10000;
  const std::vector<int> terms = query_terms(c, 2 * kPairs);
  for (auto _ : state) {
    int common = 0;
    for (std::size_t i = 0; i < 2 * kPairs; i += 2) {
      const PEER& a = (*index)[static_cast<std::size_t>(terms[i])];
      const PEER& b = (*index)[static_cast<std::size_t>(terms[i + 1])];
      const PEER& shorter = a.size() <= b.size() ? a : b;
      const PEER& longer = a.size() <= b.size() ? b : a;
      shorter.walk([&](int doc) { common += longer.find(doc) ? 1 : 0; });
    }
    benchmark::DoNotOptimize(common);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kPairs));
}

// Every tenth document deleted: its id removed from the list of each of its
// terms (once per occurrence, so most removals find nothing).
template <class PEER>
void index_delete(benchmark::State& state, std::size_t) {
  const corpus::CORPUS& c = corpus::headers();
  std::int64_t removals = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto index = build_index<PEER>(c);
    state.ResumeTiming();
    for (const corpus::OCCURRENCE& o : c.occurrences) {
      if (o.doc % 10 != 0) continue;
      benchmark::DoNotOptimize((*index)[static_cast<std::size_t>(o.term)].remove(o.doc));
      ++removals;
    }
    state.PauseTiming();
    index.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(removals);
}

// ---- Registration ----

// Case names as printed in the ratio table, in order of registration.
std::vector<std::string>& case_names() {
  static std::vector<std::string> names;
  return names;
}

// Cases timed by the child processes they start, as `index_cold_build`.
std::vector<std::string>& child_timed_cases() {
  static std::vector<std::string> names;
  return names;
}

template <class PEER>
void register_peer(const std::string& name, void (*fn)(benchmark::State&, std::size_t),
                   std::size_t n) {
  const std::string full = name + ":" + PEER::kName;
  benchmark::internal::Benchmark* b =
      benchmark::RegisterBenchmark(full.c_str(), [=](benchmark::State& state) { fn(state, n); });
  const auto& timed_by_child = child_timed_cases();
  if (std::find(timed_by_child.begin(), timed_by_child.end(), name) != timed_by_child.end()) {
    // Each child reads the corpus before it builds: a few are enough.
    b->UseManualTime()->Iterations(3);
  }
}

// Registers the case on every peer; `with_vector` false leaves the vector
// out where its linear search would make the case quadratic.
#define PEER_CASE(name, fn, with_vector, n)                                \
  do {                                                                     \
    case_names().push_back(name);                                          \
    register_peer<TAG_LIST_PEER>(name, fn<TAG_LIST_PEER>, n);              \
    if (with_vector) register_peer<VECTOR_PEER>(name, fn<VECTOR_PEER>, n); \
    register_peer<UNORDERED_PEER>(name, fn<UNORDERED_PEER>, n);            \
    register_peer<FLAT_HASH_PEER>(name, fn<FLAT_HASH_PEER>, n);            \
  } while (false)

void register_cases() {
  constexpr std::size_t k64K = 65536;
  constexpr std::size_t k1M = 1000000;
  constexpr std::size_t k4M = 4000000;
  PEER_CASE("small cycle: create, 8 adds, 2 finds, destroy", small_cycle, true, 8);
  PEER_CASE("add 65,536 sequential", add_sequential, false, k64K);
  PEER_CASE("add 65,536 random", add_random, false, k64K);
  PEER_CASE("add 1,000,000 random", add_random, false, k1M);
  PEER_CASE("add_no_check 65,536 random", add_no_check, true, k64K);
  PEER_CASE("find hit, 65,536 random", find_hit, false, k64K);
  PEER_CASE("find miss, 65,536 random", find_miss, false, k64K);
  PEER_CASE("find hit, 1,000,000 random", find_hit, false, k1M);
  PEER_CASE("find hit, 65,536 sharing their low 8 bits", find_hit_one_bucket, false, k64K);
  PEER_CASE("remove all of 65,536", remove_all, false, k64K);
  PEER_CASE("walk 65,536", walk, true, k64K);
  PEER_CASE("equality of two 65,536-tag lists", equal, true, k64K);
  PEER_CASE("bulk add 65,536", bulk_add, false, k64K);
  PEER_CASE("bulk add 4,000,000", bulk_add, false, k4M);
  PEER_CASE("bulk add_no_check 65,536", bulk_append, true, k64K);
  PEER_CASE("bulk add_no_check 4,000,000", bulk_append, true, k4M);
  PEER_CASE("inverted index: build", index_build, true, 0);
  child_timed_cases().push_back("inverted index: first build in a fresh process");
  PEER_CASE("inverted index: first build in a fresh process", index_cold_build, true, 0);
  PEER_CASE("inverted index: 1,000,000 finds", index_find, true, 0);
  PEER_CASE("inverted index: 10,000 intersections", index_intersect, true, 0);
  PEER_CASE("inverted index: delete every 10th doc", index_delete, true, 0);
}

// ---- The summary ----

// Keeps each benchmark's CPU time per iteration (the median when repeated;
// CPU time, since other work shares the machine) and
// prints the usual console report as it goes.
class RATIO_REPORTER : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Aggregate && !median) continue;
      // A manual time is the CPU time that a child process measured.
      const bool manual = run.run_name.time_type == "manual_time";
      times_[run.run_name.function_name] =
          manual ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime();
    }
  }

  // TAG_LIST's time, or a peer's, for the case; 0 when not run.
  double time(const std::string& name, const char* peer) const {
    const auto found = times_.find(name + ":" + peer);
    return found == times_.end() ? 0.0 : found->second;
  }

 private:
  std::map<std::string, double> times_;
};

void print_time(const std::string& name, double ns) {
  if (ns >= 1e6) {
    std::printf("%-46s %9.2f ms", name.c_str(), ns / 1e6);
  } else if (ns >= 1e4) {
    std::printf("%-46s %9.2f us", name.c_str(), ns / 1e3);
  } else {
    std::printf("%-46s %9.1f ns", name.c_str(), ns);
  }
}

// The first build in a fresh process as a ratio of a later one, per peer.
void print_cold_to_warm(const RATIO_REPORTER& reporter) {
  const std::string cold = "inverted index: first build in a fresh process";
  const std::string warm = "inverted index: build";
  std::printf("\nInverted index, first build in a fresh process / a later build\n");
  for (const char* peer : kPeerNames) {
    const double first = reporter.time(cold, peer);
    const double later = reporter.time(warm, peer);
    if (first == 0.0 || later == 0.0) continue;
    std::printf("  %-10s %5.2fx\n", peer, first / later);
  }
}

void print_ratios(const RATIO_REPORTER& reporter) {
  std::printf("\nTAG_LIST's time as a ratio of each peer's (below 1: TAG_LIST is faster)\n");
  std::printf("%-46s %12s %10s %10s %10s\n", "case", "TAG_LIST", "/vector", "/unordered",
              "/flat_hash");
  for (const std::string& name : case_names()) {
    const double own = reporter.time(name, TAG_LIST_PEER::kName);
    if (own == 0.0) continue;
    print_time(name, own);
    for (std::size_t p = 1; p < sizeof kPeerNames / sizeof kPeerNames[0]; ++p) {
      const double theirs = reporter.time(name, kPeerNames[p]);
      if (theirs == 0.0) {
        std::printf(" %10s", "-");
      } else {
        std::printf(" %9.2fx", own / theirs);
      }
    }
    std::printf("\n");
  }
}

// ---- Memory ----

constexpr int kPooledSlots = 32;  // a list with more has a persistent slot array

// What the storage manager holds for the library: every block of the four
// pools' areas (in use or on a pool's free list) and the persistent slot
// arrays of the lists given.
std::size_t storage_manager_bytes(const std::vector<TAG_LIST_PEER>& lists) {
  static const std::size_t kBlockSizes[] = {pools::kHeaderBlockSize, pools::kSlotBlockSize,
                                            pools::kNodeBlockSize, pools::kIndexBlockSize};
  const std::vector<int> areas = sm_control::live_areas();  // header, slot, node, index
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < areas.size() && i < 4; ++i) {
    bytes += static_cast<std::size_t>(sm_control::live_blocks(areas[i])) * kBlockSizes[i];
  }
  for (const TAG_LIST_PEER& peer : lists) {
    if (peer.list().count() > kPooledSlots) {
      bytes += static_cast<std::size_t>(SM_length(static_cast<const int*>(peer.list())));
    }
  }
  return bytes;
}

struct MEMORY_ROW {
  int tags_per_list;
  double bytes_per_tag[4];  // in the order of kPeerNames
};

template <class PEER>
std::vector<PEER> lists_of(int n_lists, int tags_per_list) {
  std::vector<PEER> lists(static_cast<std::size_t>(n_lists));
  for (int l = 0; l < n_lists; ++l) {
    fill(lists[static_cast<std::size_t>(l)],
         random_tags(static_cast<std::size_t>(tags_per_list), static_cast<std::uint32_t>(l) << 24));
  }
  return lists;
}

// Bytes per tag held by lists of `tags` tags, built one after another and
// all kept alive: the handle or container object itself, plus what it holds
// (the storage manager's blocks for TAG_LIST, the heap for the others, not
// counting the heap's own overhead per block).
// Runs before any benchmark, while the library's pools are still empty.
MEMORY_ROW measure_memory(int tags) {
  // Lists past 32 tags hold a 65,536-slot block each: a few are enough.
  const int n_lists = tags <= 32 ? 1024 : std::max(2, std::min(16, 65536 / tags));
  const double n_tags = static_cast<double>(n_lists) * tags;
  MEMORY_ROW row{tags, {}};
  static std::vector<std::vector<TAG_LIST_PEER>> kept;  // earlier rows' blocks stay taken
  const std::size_t before = storage_manager_bytes({});
  kept.push_back(lists_of<TAG_LIST_PEER>(n_lists, tags));
  row.bytes_per_tag[0] = static_cast<double>(storage_manager_bytes(kept.back()) - before +
                                             static_cast<std::size_t>(n_lists) * sizeof(TAG_LIST)) /
                         n_tags;
  const auto heap_per_tag = [&](auto make, std::size_t object_bytes) {
    const std::size_t heap_before = peers::g_heap_bytes;
    const auto lists = make();
    return static_cast<double>(peers::g_heap_bytes - heap_before +
                               static_cast<std::size_t>(n_lists) * object_bytes) /
           n_tags;
  };
  row.bytes_per_tag[1] =
      heap_per_tag([&] { return lists_of<VECTOR_PEER>(n_lists, tags); }, VECTOR_PEER::kObjectBytes);
  row.bytes_per_tag[2] = heap_per_tag([&] { return lists_of<UNORDERED_PEER>(n_lists, tags); },
                                      UNORDERED_PEER::kObjectBytes);
  row.bytes_per_tag[3] = heap_per_tag([&] { return lists_of<FLAT_HASH_PEER>(n_lists, tags); },
                                      FLAT_HASH_PEER::kObjectBytes);
  return row;
}

void print_memory(const std::vector<MEMORY_ROW>& rows) {
  std::printf("\nBytes per tag, lists built by add of distinct tags\n");
  std::printf("%-16s %10s %10s %10s %10s\n", "tags per list", "TAG_LIST", "vector", "unordered",
              "flat_hash");
  for (const MEMORY_ROW& row : rows) {
    std::printf("%-16d", row.tags_per_list);
    for (double bytes : row.bytes_per_tag) std::printf(" %10.1f", bytes);
    std::printf("\n");
  }
}

void print_corpus_facts() {
  const corpus::CORPUS& c = corpus::headers();
  std::vector<int> lengths = c.postings_per_term;
  std::sort(lengths.begin(), lengths.end());
  const auto small = std::upper_bound(lengths.begin(), lengths.end(), 32) - lengths.begin();
  std::printf("\nInverted-index corpus:");
  for (const std::string& root : c.roots) std::printf(" %s", root.c_str());
  std::printf("\n  %d documents (files), %zu bytes, %zu identifier occurrences\n", c.n_docs,
              c.n_bytes, c.occurrences.size());
  if (lengths.empty()) return;
  std::printf(
      "  %d lists (distinct identifiers): %.1f%% of 32 documents or fewer, %zu longer;"
      " longest %d, median %d\n",
      c.n_terms, 100.0 * static_cast<double>(small) / static_cast<double>(lengths.size()),
      lengths.size() - static_cast<std::size_t>(small), lengths.back(),
      lengths[lengths.size() / 2]);
}

}  // namespace

int main(int argc, char** argv) {
  // A child of the cold-build case, before anything here touches the pools.
  if (argc == 2 && std::strncmp(argv[1], kColdBuildFlag, std::strlen(kColdBuildFlag)) == 0) {
    return run_cold_build(argv[1] + std::strlen(kColdBuildFlag));
  }
  std::vector<MEMORY_ROW> memory;
  for (int tags : {8, 32, 33, 1000, 65536}) memory.push_back(measure_memory(tags));

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  register_cases();
  RATIO_REPORTER reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  print_ratios(reporter);
  print_cold_to_warm(reporter);
  print_memory(memory);
  print_corpus_facts();
  return 0;
}
