// bench/corpus.h - a corpus for the inverted-index benchmark: the C and C++
// headers that every Debian machine with a compiler has.
//
// Each file is a document (ids from 1, since 0 is the null tag); each
// identifier ([A-Za-z_][A-Za-z0-9_]*) is a term with one posting list. The
// occurrences keep file order, duplicates within a document included, so
// building the index adds each document id once per occurrence and the
// duplicate check turns all but the first away.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace corpus {

struct OCCURRENCE {
  int term;  // index of the term's posting list
  int doc;   // document id, from 1
};

struct CORPUS {
  std::vector<std::string> roots;
  int n_docs = 0;
  std::size_t n_bytes = 0;
  int n_terms = 0;
  std::vector<OCCURRENCE> occurrences;
  // Facts about the posting lists once built: distinct documents per term.
  std::vector<int> postings_per_term;
};

// The corpus under the directories in TAG_LIST_BENCH_CORPUS (separated by
// ':'), else under /usr/include/c++ and /usr/include/x86_64-linux-gnu.
// Files are read in sorted path order, so the corpus is the same each run.
const CORPUS& headers();

}  // namespace corpus
