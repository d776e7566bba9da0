// bench/corpus.cpp - reading and tokenising the header corpus, once.

#include "bench/corpus.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unordered_map>

namespace corpus {
namespace {

namespace fs = std::filesystem;

// An unset or empty TAG_LIST_BENCH_CORPUS gives the default roots; otherwise the value is split on
// ':' and empty pieces are dropped, so "a::b" yields {"a", "b"}.
std::vector<std::string> corpus_roots() {
  const char* chosen = std::getenv("TAG_LIST_BENCH_CORPUS");
  if (chosen == nullptr || *chosen == '\0') {
    return {"/usr/include/c++", "/usr/include/x86_64-linux-gnu"};
  }
  std::vector<std::string> roots;
  std::stringstream list(chosen);
  for (std::string root; std::getline(list, root, ':');) {
    if (!root.empty()) roots.push_back(root);
  }
  return roots;
}

// An error opening or walking a root ends that root's walk without a report. Sorting the paths
// fixes the order of the document ids from run to run.
std::vector<fs::path> files_under(const std::vector<std::string>& roots) {
  std::vector<fs::path> files;
  for (const std::string& root : roots) {
    std::error_code error;
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end;
         it.increment(error)) {
      if (it->is_regular_file(error)) files.push_back(it->path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

bool starts_identifier(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool continues_identifier(char c) { return starts_identifier(c) || (c >= '0' && c <= '9'); }

class TOKENISER {
 public:
  explicit TOKENISER(CORPUS& out) : out_(out) {}

  void add_document(const std::string& text) {
    // Pre-incrementing from 0 numbers the documents 1, 2, 3 and so on.
    const int doc = ++out_.n_docs;
    out_.n_bytes += text.size();
    for (std::size_t i = 0; i < text.size();) {
      if (!starts_identifier(text[i])) {
        ++i;
        continue;
      }
      std::size_t end = i + 1;
      while (end < text.size() && continues_identifier(text[end])) ++end;
      out_.occurrences.push_back(OCCURRENCE{term_of(text.substr(i, end - i)), doc});
      i = end;
    }
  }

 private:
  int term_of(const std::string& word) {
    // try_emplace leaves an existing entry alone, so a repeated word keeps its id and a new word
    // gets the current map size: the words "a b a" map to 0, 1, 0.
    auto found = terms_.try_emplace(word, static_cast<int>(terms_.size()));
    return found.first->second;
  }

  CORPUS& out_;
  std::unordered_map<std::string, int> terms_;
};

void count_postings(CORPUS& c) {
  c.postings_per_term.assign(static_cast<std::size_t>(c.n_terms), 0);
  std::vector<int> last_doc(static_cast<std::size_t>(c.n_terms), 0);
  for (const OCCURRENCE& o : c.occurrences) {
    const auto term = static_cast<std::size_t>(o.term);
    // A document's occurrences are contiguous and ids only grow, so seeing the same doc again
    // means a duplicate. The initial 0 matches no document because ids start at 1.
    if (last_doc[term] == o.doc) continue;
    last_doc[term] = o.doc;
    ++c.postings_per_term[term];
  }
}

CORPUS load() {
  CORPUS c;
  c.roots = corpus_roots();
  TOKENISER tokeniser(c);
  int max_term = -1;
  for (const fs::path& file : files_under(c.roots)) {
    std::ifstream in(file, std::ios::binary);
    if (!in) continue;
    tokeniser.add_document(
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  }
  for (const OCCURRENCE& o : c.occurrences) max_term = std::max(max_term, o.term);
  // With no occurrences, max_term stays -1 and n_terms becomes 0.
  c.n_terms = max_term + 1;
  count_postings(c);
  return c;
}

}  // namespace

const CORPUS& headers() {
  // The function-local static loads the corpus only on the first call.
  static const CORPUS loaded = load();
  return loaded;
}

}  // namespace corpus
