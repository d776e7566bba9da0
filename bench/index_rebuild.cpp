// bench/index_rebuild.cpp - what the storage manager costs an inverted index
// built again and again in one process: for each build, its CPU time, the
// page faults it took and the mappings the process then holds.
//
// The first build pays for first touches of every page; later ones reuse
// what the pools and the kept mappings hold. Run it with and without
// SM_HUGE_PAGES=1 to see the huge pages' cost cold and their gain warm.
// Usage: index_rebuild [builds]   (the corpus as bench/corpus.h tells)
// Linux only: it reads getrusage and /proc/self/maps.

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "bench/corpus.h"
#include "bench/process_clock.h"
#include "tag_list/tag_list.h"

namespace {

long page_faults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt + usage.ru_majflt;
}

long mapping_count() {
  std::ifstream maps("/proc/self/maps");
  return static_cast<long>(
      std::count(std::istreambuf_iterator<char>(maps), std::istreambuf_iterator<char>(), '\n'));
}

}  // namespace

int main(int argc, char** argv) {
  const int builds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 4;
  const corpus::CORPUS& c = corpus::headers();
  const long grown = std::count_if(c.postings_per_term.begin(), c.postings_per_term.end(),
                                   [](int postings) { return postings > 32; });
  std::printf("%d lists (%ld past 32 tags), %zu occurrences; SM_HUGE_PAGES=%s\n", c.n_terms, grown,
              c.occurrences.size(), std::getenv("SM_HUGE_PAGES") ? std::getenv("SM_HUGE_PAGES") : "");
  for (int build = 0; build < builds; ++build) {
    const long faults_before = page_faults();
    const double cpu_before = process_cpu_seconds();
    auto index = std::make_unique<std::vector<TAG_LIST>>(static_cast<std::size_t>(c.n_terms));
    for (const corpus::OCCURRENCE& o : c.occurrences) {
      (*index)[static_cast<std::size_t>(o.term)].add(o.doc);
    }
    const double cpu = (process_cpu_seconds() - cpu_before) * 1e3;
    const long faults = page_faults() - faults_before;
    std::printf("build %d: %8.1f ms CPU, %7ld page faults, %6ld mappings\n", build + 1, cpu, faults,
                mapping_count());
    index.reset();
  }
  return 0;
}
