// hash_index/bucket_node.cpp - the bucket node chain: lazy sorting, sorted
// insertion, search and removal of tag/position pairs.
//
// Which pair is a tag's first: the one in the first node, in chain order,
// that holds the tag at all, and within that node the one that arrived first.
// The stable sort and the upper-bound insertion keep equal tags in order of
// arrival inside a node, so the first of them is the node's lower bound.

#include "hash_index/bucket_node.h"

#include <algorithm>

#include "base/check.h"
#include "base/prefetch.h"
#include "base/result_codes.h"

namespace pools = tag_list::storage::pools;
namespace result = tag_list::base::result;

namespace {

bool tag_before(const TAG_POSITION& a, const TAG_POSITION& b) { return a.tag < b.tag; }
bool tag_below(int tag, const TAG_POSITION& pair) { return tag < pair.tag; }

}  // namespace

LIST::LIST() : n_pairs(0), next(nullptr), sorted(false) {}

LIST::~LIST() {
  // Each follower is cut loose before it is deleted, so its own destructor
  // finds nothing behind it: a chain of any length costs one frame.
  LIST* rest = next;
  next = nullptr;
  while (rest != nullptr) {
    LIST* after = rest->next;
    rest->next = nullptr;
    delete rest;
    rest = after;
  }
}

void* LIST::operator new(std::size_t) noexcept { return pools::node().allocate(); }

void LIST::operator delete(void* block) noexcept {
  if (block != nullptr) pools::node().release(block);
}

void LIST::sort_once() {
  if (sorted) return;
  std::stable_sort(pairs, pairs + n_pairs, tag_before);
  sorted = true;
}

int LIST::search(int tag) const {
  TAG_LIST_ASSERT(sorted, "a node is sorted before it is searched");
  if (n_pairs == 0) return -1;
  // A tag asked for again soon after it was added (a document's words added
  // to their lists, one add per occurrence) is most often the node's last
  // pair: its line answers alone. It is the tag's first pair only when the
  // pair before holds another tag.
  const int last = n_pairs - 1;
  const int last_tag = pairs[last].tag;
  if (tag == last_tag && (last == 0 || pairs[last - 1].tag != tag)) return last;
  // The range test skips most nodes without a binary search.
  if (tag < pairs[0].tag || tag > last_tag) return -1;
  // A lower bound whose steps choose by a conditional move, not a branch:
  // with tags spread at random, a branch would be mispredicted at half of
  // the steps. The answer lies in [first, first + n] throughout.
  const TAG_POSITION* first = pairs;
  int n = n_pairs;
  while (n > 1) {
    const int half = n / 2;
    first = first[half].tag < tag ? first + half : first;
    n -= half;
  }
  if (first->tag < tag) ++first;
  return first != pairs + n_pairs && first->tag == tag ? static_cast<int>(first - pairs) : -1;
}

LIST::FOUND LIST::find_first(int tag) {
  LIST* node = this;
  for (;;) {
    // The next node's first line (its link, count and first pair) is on its
    // way while this node is searched; a prefetch of null does nothing.
    tag_list::base::prefetch(node->next);
    node->sort_once();
    const int at = node->search(tag);
    if (at >= 0) return FOUND{node, at, nullptr};
    if (node->next == nullptr) return FOUND{nullptr, -1, node};
    node = node->next;
  }
}

void LIST::put(int tag, int position) {
  TAG_LIST_ASSERT(n_pairs < kCapacity, "a full node passes the pair on to a new node");
  TAG_POSITION* end = pairs + n_pairs;
  if (sorted && n_pairs > 0 && tag < end[-1].tag) {
    TAG_POSITION* at = std::upper_bound(pairs, end, tag, tag_below);
    std::copy_backward(at, end, end + 1);
    *at = TAG_POSITION{tag, position};
  } else {
    *end = TAG_POSITION{tag, position};
  }
  ++n_pairs;
}

int LIST::store(int tag, int position) {
  if (n_pairs < kCapacity) {
    put(tag, position);
    return result::kDone;
  }
  TAG_LIST_ASSERT(next == nullptr, "a full node gets a successor only at the chain's end");
  LIST* node = new LIST;
  if (node == nullptr) return result::kNoNode;
  next = node;
  node->put(tag, position);
  return result::kDone;
}

int LIST::remove_at(int at) {
  TAG_LIST_ASSERT(at >= 0 && at < n_pairs, "a pair the search found");
  const int position = pairs[at].position;
  std::copy(pairs + at + 1, pairs + n_pairs, pairs + at);
  pairs[n_pairs - 1] = TAG_POSITION{0, -1};
  --n_pairs;
  return position;
}

int LIST::insert(int tag, int position) {
  if (position < 0) return result::kOutOfRange;
  LIST* target = this;
  while (target->n_pairs == kCapacity && target->next != nullptr) target = target->next;
  return target->store(tag, position);
}

int LIST::lookup(int tag, int position) {
  if (position < -1) return result::kOutOfRange;
  const FOUND found = find_first(tag);
  if (found.node != nullptr) return found.node->pairs[found.at].position;
  if (position == -1) return result::kNotFound;
  // Only the last node takes the pair, even when an earlier one has room.
  const int stored = found.last->store(tag, position);
  return stored == result::kDone ? result::kNotFound : stored;
}

int LIST::erase(int tag) {
  const FOUND found = find_first(tag);
  return found.node != nullptr ? found.node->remove_at(found.at) : result::kNotFound;
}
