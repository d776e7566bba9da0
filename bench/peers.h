// bench/peers.h - TAG_LIST and the containers a user would pick instead,
// behind one interface, so that every benchmark runs the same operations
// under the same contract on each.
//
// The contract: `add` stores a tag only when absent, `add_no_check` always
// stores it, `find` and `remove` answer whether the tag was there, `walk`
// visits every stored tag, `equals` compares the stored tags as multisets,
// `add_all` and `append_all` are the bulk forms of the two adds. Tags are
// non-zero. The std and absl peers keep set-like contents in a set and
// `add_no_check` contents in a tag -> count map; the vector keeps holes on
// removal, as TAG_LIST does, so positions stay stable.
#pragma once

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "tag_list/tag_list.h"

namespace peers {

// Bytes the peers' containers hold on the heap, for the memory table.
inline std::size_t g_heap_bytes = 0;

template <class T>
struct COUNTING_ALLOCATOR {
  using value_type = T;
  COUNTING_ALLOCATOR() = default;
  template <class U>
  COUNTING_ALLOCATOR(const COUNTING_ALLOCATOR<U>&) {}
  T* allocate(std::size_t n) {
    g_heap_bytes += n * sizeof(T);
    return std::allocator<T>().allocate(n);
  }
  void deallocate(T* p, std::size_t n) {
    g_heap_bytes -= n * sizeof(T);
    std::allocator<T>().deallocate(p, n);
  }
  friend bool operator==(const COUNTING_ALLOCATOR&, const COUNTING_ALLOCATOR&) { return true; }
  friend bool operator!=(const COUNTING_ALLOCATOR&, const COUNTING_ALLOCATOR&) { return false; }
};

class TAG_LIST_PEER {
 public:
  static constexpr const char* kName = "TAG_LIST";
  static constexpr std::size_t kObjectBytes = sizeof(TAG_LIST);

  bool add(int tag) { return list_.add(tag) >= 0; }
  void add_no_check(int tag) { list_.add_no_check(tag); }
  bool find(int tag) const { return list_.find(tag) >= 0; }
  bool remove(int tag) { return list_.remove(tag) >= 0; }
  std::size_t size() const { return static_cast<std::size_t>(list_.valid_count()); }
  template <class VISIT>
  void walk(VISIT visit) const {
    list_.reset();
    for (int tag = list_.next(); tag != 0; tag = list_.next()) visit(tag);
  }
  bool equals(TAG_LIST_PEER& other) { return list_ == other.list_; }
  void add_all(const int* values, int n) { list_.add(values, n); }
  void append_all(const int* values, int n) { list_.add_no_check(values, n); }

  const TAG_LIST& list() const { return list_; }

 private:
  TAG_LIST list_;
};

// A plain vector searched linearly.
class VECTOR_PEER {
 public:
  static constexpr const char* kName = "vector";
  static constexpr std::size_t kObjectBytes = sizeof(std::vector<int>) + sizeof(std::size_t);

  bool add(int tag) {
    if (find(tag)) return true;
    slots_.push_back(tag);
    ++valid_;
    return true;
  }
  void add_no_check(int tag) {
    slots_.push_back(tag);
    ++valid_;
  }
  bool find(int tag) const { return std::find(slots_.begin(), slots_.end(), tag) != slots_.end(); }
  bool remove(int tag) {
    auto at = std::find(slots_.begin(), slots_.end(), tag);
    if (at == slots_.end()) return false;
    *at = 0;  // a hole: later tags keep their positions
    --valid_;
    return true;
  }
  std::size_t size() const { return valid_; }
  template <class VISIT>
  void walk(VISIT visit) const {
    for (int tag : slots_) {
      if (tag != 0) visit(tag);
    }
  }
  bool equals(const VECTOR_PEER& other) const {
    if (valid_ != other.valid_) return false;
    std::vector<int> mine = sorted_tags();
    std::vector<int> theirs = other.sorted_tags();
    return mine == theirs;
  }
  void add_all(const int* values, int n) {
    for (int i = 0; i < n; ++i) add(values[i]);
  }
  void append_all(const int* values, int n) {
    slots_.insert(slots_.end(), values, values + n);
    valid_ += static_cast<std::size_t>(n);
  }

 private:
  std::vector<int> sorted_tags() const {
    std::vector<int> tags;
    tags.reserve(valid_);
    walk([&tags](int tag) { tags.push_back(tag); });
    std::sort(tags.begin(), tags.end());
    return tags;
  }

  std::vector<int, COUNTING_ALLOCATOR<int>> slots_;
  std::size_t valid_ = 0;
};

// A hash set for the set-like operations, a tag -> count map for the others.
template <class SET, class COUNTS>
class HASHED_PEER {
 public:
  // The set alone: memory is measured on lists built by add.
  static constexpr std::size_t kObjectBytes = sizeof(SET);

  bool add(int tag) {
    set_.insert(tag);
    return true;
  }
  void add_no_check(int tag) { ++counts_[tag]; }
  bool find(int tag) const { return set_.find(tag) != set_.end(); }
  bool remove(int tag) { return set_.erase(tag) != 0; }
  std::size_t size() const { return set_.size(); }
  template <class VISIT>
  void walk(VISIT visit) const {
    for (int tag : set_) visit(tag);
  }
  bool equals(const HASHED_PEER& other) const {
    return set_ == other.set_ && counts_ == other.counts_;
  }
  void add_all(const int* values, int n) { set_.insert(values, values + n); }
  void append_all(const int* values, int n) {
    for (int i = 0; i < n; ++i) ++counts_[values[i]];
  }

 private:
  SET set_;
  COUNTS counts_;
};

class UNORDERED_PEER
    : public HASHED_PEER<
          std::unordered_set<int, std::hash<int>, std::equal_to<int>, COUNTING_ALLOCATOR<int>>,
          std::unordered_map<int, int, std::hash<int>, std::equal_to<int>,
                             COUNTING_ALLOCATOR<std::pair<const int, int>>>> {
 public:
  static constexpr const char* kName = "unordered";
};

class FLAT_HASH_PEER
    : public HASHED_PEER<
          absl::flat_hash_set<int, absl::Hash<int>, std::equal_to<int>, COUNTING_ALLOCATOR<int>>,
          absl::flat_hash_map<int, int, absl::Hash<int>, std::equal_to<int>,
                              COUNTING_ALLOCATOR<std::pair<const int, int>>>> {
 public:
  static constexpr const char* kName = "flat_hash";
};

}  // namespace peers
