// tests/allocation_failure_test.cpp - every public operation, in every list
// state that matters, against every allocation failure it can meet.
//
// An attempt builds a scene (the list under test, a second list, and a third
// that copies and moves land in), drains the pools so that every pool
// allocation reaches the storage manager, and runs one operation with the
// k-th allocation failing, once or from then on. Allocations are numbered as
// one sequence across the storage manager's area and persistent allocations
// and this program's heap. k runs from 1 until an attempt makes fewer than k
// allocations; that attempt must match the run in which nothing failed,
// answer for answer and slot for slot.
//
// After every attempt: the answer is the undisturbed one or a failure the
// operation may give (-2 with its diagnostic), and a success leaves the lists
// as the undisturbed run did, a failure as they were or in a documented
// degraded form; every list keeps its invariants and never calls a tag it
// holds absent; each works normally once allocations succeed again (one that
// lost its index gets a new one by growing); and once the lists are purged
// the pools' books balance and no persistent, kernel or callback array is
// left.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <numeric>
#include <string>
#include <vector>

#include "hash_index/bucket_table.h"
#include "platform/kernel/zq_control.h"
#include "platform/storage_manager/sm_control.h"
#include "platform/storage_manager/storage_manager.h"
#include "storage/pools.h"
#include "tests/support/answers.h"
#include "tests/support/debug_output.h"
#include "tests/support/invariants.h"
#include "tests/support/list_access.h"
#include "tests/support/method_arrays.h"
#include "tests/support/pool_access.h"
#include "tests/support/storage_checks.h"

namespace pools = tag_list::storage::pools;

namespace {

enum class KIND { area, persistent, heap };

using sm_control::FAILURE_PLAN;

// The running attempt's plan, over allocations of every KIND numbered as one
// sequence; null outside the operation under test.
FAILURE_PLAN* g_plan = nullptr;
KIND g_failed_kind = KIND::area;  // the kind of the k-th allocation, once reached

bool planned_failure(KIND kind) {
  if (g_plan == nullptr) return false;
  const bool fails = g_plan->next_fails();
  if (g_plan->allocations() == g_plan->k()) g_failed_kind = kind;
  return fails;
}

bool storage_manager_gate(sm_control::Call kind) {
  return planned_failure(kind == sm_control::Call::alloc_persistent ? KIND::persistent
                                                                    : KIND::area);
}

}  // namespace

// The nothrow forms are the heap allocations the library makes: its scratch
// arrays, and the buffer a bucket node's stable sort borrows. They fail as
// planned and otherwise do what the standard ones do. The throwing forms are
// left alone: the library never calls them, while the storage manager's test
// control (and GoogleTest) does, and failing those would test the control
// instead.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (planned_failure(KIND::heap)) return nullptr;
  try {
    return ::operator new(size);
  } catch (...) {
    return nullptr;
  }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  if (planned_failure(KIND::heap)) return nullptr;
  try {
    return ::operator new[](size);
  } catch (...) {
    return nullptr;
  }
}

namespace {

constexpr int kNewTag = 7001;     // held by no state; operations add it
constexpr int kAbsentTag = 9001;  // held by no list, ever
constexpr int kFreshTag = 8001;   // added only when checking that a list works again

// ---- the scene of one attempt ----

struct SCENE {
  // Every array a list adopts in the scene; declared first, so that the
  // arrays under rules that never release them outlive the lists.
  METHOD_ARRAYS arrays;

  TAG_LIST list;   // the list under test
  TAG_LIST other;  // the source of list adds, the peer of comparisons
  TAG_LIST made;   // where copies and moves land

  // The array offered to SetBuffer, and the caller's pointer after the call.
  int* offered = nullptr;
  int* pointer = nullptr;
  unsigned int offered_method = AM_CALLER;

  std::array<TAG_LIST*, 3> lists() { return {&list, &other, &made}; }
};

const char* const kListNames[] = {"list", "other", "made"};

using VIEWS = std::array<LIST_SNAPSHOT, 3>;

VIEWS views_of(SCENE& scene) {
  VIEWS views;
  for (std::size_t i = 0; i < views.size(); ++i) views[i] = LIST_SNAPSHOT::of(*scene.lists()[i]);
  return views;
}

// ---- list states ----

void add_each(TAG_LIST& list, int first, int last) {
  for (int tag = first; tag <= last; ++tag) list.add(tag);
}

// The other list: one tag the states hold, a hole, two they do not.
void build_other(TAG_LIST& other) {
  for (int tag : {1002, 9999, 2001, 2002}) other.add(tag);
  other.remove(9999);
}

void build_small(SCENE& s) { add_each(s.list, 1001, 1003); }

// 32 slots in use: the next store grows.
void build_full(SCENE& s) { add_each(s.list, 1001, 1032); }

void build_linear_holes_and_duplicates(SCENE& s) {
  for (int tag : {1001, 1002, 1001, 1003, 1002}) s.list.add_no_check(tag);
  s.list.remove(1003);
  s.list.remove(1001);  // slots: 0 1002 1001 0 1002
}

// One add at a time, so every bucket node is sorted as it fills.
void build_indexed(SCENE& s) { add_each(s.list, 1001, 1040); }

void build_indexed_holes_and_duplicates(SCENE& s) {
  build_indexed(s);
  s.list.add_no_check(1005);
  s.list.add_no_check(1005);
  s.list.remove(1010);
  s.list.remove(1005);
}

// The bucket a tag falls in: every list's index keeps the low 8 bits.
int bucket_of(int tag) { return tag & 255; }

// Over 1,024 valid tags, so that appending the list to itself and comparing
// it take their buffers from the heap; filled in bulk, so its bucket nodes
// are still unsorted and the first search of each borrows a sort buffer.
// The new tag's bucket holds one full node: storing the tag takes another.
void build_large(SCENE& s) {
  std::vector<int> tags(1100);
  std::iota(tags.begin(), tags.end(), 1001);
  auto in_bucket = std::count_if(tags.begin(), tags.end(),
                                 [](int tag) { return bucket_of(tag) == bucket_of(kNewTag); });
  for (int tag = kNewTag + 256 * 20; in_bucket < LIST::kCapacity; tag += 256, ++in_bucket) {
    tags.push_back(tag);
  }
  s.list.add_no_check(tags.data(), static_cast<int>(tags.size()));
}

bool new_tags_bucket_is_full(const VIRTUAL_LIST* h) {
  const LIST* head = h->index->buckets[h->index->bucket_number(kNewTag)];
  return head != nullptr && head->n_pairs == LIST::kCapacity && head->next == nullptr;
}

// Grown past 32 slots, but the index table could not be had.
void build_index_lost(SCENE& s) {
  add_each(s.list, 1001, 1032);
  DRAINED_POOL index_pool(pools::index());
  sm_control::fail_area_alloc(1);
  s.list.add(1033);
  sm_control::reset();
}

// A caller's array of 40 entries with room for 48, so it gets an index.
void build_adopted_indexed(SCENE& s) {
  int* array = s.arrays.make(AM_CALLER, 48);
  std::iota(array, array + 40, 1001);
  array[3] = 0;
  array[7] = 1002;
  s.list.SetBuffer(AM_CALLER, array, 40, 48);
}

// Eight entries and no room, under a release callback: no index, and the
// next store grows and hands the array to the callback.
void build_adopted_full(SCENE& s) {
  int* array = s.arrays.make(AM_CALLBACK, 8);
  std::iota(array, array + 8, 1001);
  array[5] = 0;
  s.list.SetBuffer(AM_CALLBACK, array, 8, 0, &RELEASE_RECORDER::record, s.arrays.releases());
}

// A header whose slot array could not be had.
void build_without_slots(SCENE& s) {
  DRAINED_POOL header_pool(pools::header());
  DRAINED_POOL slot_pool(pools::slot());
  sm_control::fail_area_alloc(2);  // the header's block comes first
  s.list.add(1001);
  sm_control::reset();
}

struct STATE {
  const char* name;
  void (*build)(SCENE&);
  int held_tag;                           // a tag the list holds, if it holds any
  bool (*is_built)(const VIRTUAL_LIST*);  // the state was reached
};

bool has_index(const VIRTUAL_LIST* h) { return h != nullptr && h->index != nullptr; }

const STATE kStates[] = {
    {"empty handle", [](SCENE&) {}, 1001, [](const VIRTUAL_LIST* h) { return h == nullptr; }},
    {"small", build_small, 1002,
     [](const VIRTUAL_LIST* h) { return h != nullptr && h->high_index == 2; }},
    {"full pooled", build_full, 1032,
     [](const VIRTUAL_LIST* h) {
       return h != nullptr && h->method == AM_POOL && h->high_index == 31;
     }},
    {"linear, holes and duplicates", build_linear_holes_and_duplicates, 1002,
     [](const VIRTUAL_LIST* h) { return h != nullptr && h->n_valid == 3 && h->high_index == 4; }},
    {"indexed", build_indexed, 1040, has_index},
    {"indexed, holes and duplicates", build_indexed_holes_and_duplicates, 1005,
     [](const VIRTUAL_LIST* h) { return has_index(h) && h->n_valid == 40 && h->high_index == 41; }},
    {"large indexed", build_large, 1500,
     [](const VIRTUAL_LIST* h) {
       return has_index(h) && h->n_valid > 1024 && new_tags_bucket_is_full(h);
     }},
    {"index lost", build_index_lost, 1020,
     [](const VIRTUAL_LIST* h) { return h != nullptr && h->index == nullptr && h->capacity > 32; }},
    {"adopted, indexed", build_adopted_indexed, 1002,
     [](const VIRTUAL_LIST* h) {
       return has_index(h) && h->capacity == 48 && h->method == AM_CALLER;
     }},
    {"adopted, full, no index", build_adopted_full, 1008,
     [](const VIRTUAL_LIST* h) {
       return h != nullptr && h->index == nullptr && h->capacity == 8 && h->method == AM_CALLBACK;
     }},
    {"header without slots", build_without_slots, 1001,
     [](const VIRTUAL_LIST* h) { return h != nullptr && h->slots == nullptr; }},
};

// ---- operations ----

struct OPERATION {
  const char* name;
  int (*run)(SCENE&, const STATE&);
  // The answers it may give once an allocation has failed, besides the
  // undisturbed one.
  std::vector<int> failures;
  void (*prepare)(SCENE&) = nullptr;  // before the failure is armed
  // SetBuffer answers 1 when no index table could be had: the list then
  // refuses searches until it grows.
  bool succeeds_without_index = false;
};

// New tags, a held one, a zero, and a value given twice.
const int kFewValues[] = {kNewTag, 1002, 0, kNewTag + 1, kNewTag};

// More than 1,024 values: the checked add's scratch array comes from the
// heap. They fall in four buckets (tags 64 apart), whose chains each grow by
// several nodes, instead of taking a node in every bucket: the same paths,
// with a tenth of the allocations to fail one by one.
const std::vector<int>& many_values() {
  static const std::vector<int> values = [] {
    std::vector<int> v(1500);
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = 3001 + 64 * static_cast<int>(i);
    v[0] = 1002;
    v[1] = 0;
    return v;
  }();
  return values;
}

int size_of(const std::vector<int>& values) { return static_cast<int>(values.size()); }

const OPERATION kSingleTagAdds[] = {
    {"add a new tag", [](SCENE& s, const STATE&) { return s.list.add(kNewTag); }, kAddFailures},
    {"add a held tag", [](SCENE& s, const STATE& st) { return s.list.add(st.held_tag); },
     kAddFailures},
    {"add_no_check a new tag", [](SCENE& s, const STATE&) { return s.list.add_no_check(kNewTag); },
     kUncheckedAddFailures},
    {"add_no_check a held tag",
     [](SCENE& s, const STATE& st) { return s.list.add_no_check(st.held_tag); },
     kUncheckedAddFailures},
};

const OPERATION kBulkAdds[] = {
    {"add a few values", [](SCENE& s, const STATE&) { return s.list.add(kFewValues, 5); },
     kAddFailures},
    {"add_no_check a few values",
     [](SCENE& s, const STATE&) { return s.list.add_no_check(kFewValues, 5); },
     kUncheckedAddFailures},
    {"add 1,500 values",
     [](SCENE& s, const STATE&) {
       return s.list.add(many_values().data(), size_of(many_values()));
     },
     kAddFailures},
    {"add_no_check 1,500 values",
     [](SCENE& s, const STATE&) {
       return s.list.add_no_check(many_values().data(), size_of(many_values()));
     },
     kUncheckedAddFailures},
};

const OPERATION kListAdds[] = {
    {"add another list", [](SCENE& s, const STATE&) { return s.list.add(s.other); }, kAddFailures},
    {"add_no_check another list",
     [](SCENE& s, const STATE&) { return s.list.add_no_check(s.other); }, kUncheckedAddFailures},
    {"add the list to itself", [](SCENE& s, const STATE&) { return s.list.add(s.list); },
     kAddFailures},
    {"add_no_check the list to itself",
     [](SCENE& s, const STATE&) { return s.list.add_no_check(s.list); }, kUncheckedAddFailures},
    {"add_no_check a slice of the list's own array",
     [](SCENE& s, const STATE&) {
       const int* slots = s.list;
       const int n = s.list.count();
       // Without slots there is no slice to take: the call is refused (-1).
       return slots == nullptr ? s.list.add_no_check(slots, n)
                               : s.list.add_no_check(slots + 1, n - 1);
     },
     kUncheckedAddFailures},
};

const OPERATION kSearches[] = {
    {"find a held tag", [](SCENE& s, const STATE& st) { return s.list.find(st.held_tag); }, {}},
    {"find an absent tag", [](SCENE& s, const STATE&) { return s.list.find(kAbsentTag); }, {}},
    {"remove a held tag", [](SCENE& s, const STATE& st) { return s.list.remove(st.held_tag); }, {}},
    {"remove an absent tag", [](SCENE& s, const STATE&) { return s.list.remove(kAbsentTag); }, {}},
};

// Reads and purge allocate nothing: for them the loop shows just that.
const OPERATION kReadsAndPurge[] = {
    {"reset and next",
     [](SCENE& s, const STATE&) {
       s.list.reset();
       s.list.next();
       return s.list.next();
     },
     {}},
    {"operator[] then next",
     [](SCENE& s, const STATE&) {
       const int at = s.list[2] + s.list[static_cast<unsigned long>(1)];
       return at + s.list.next();
     },
     {}},
    {"count, valid_count and the array",
     [](SCENE& s, const STATE&) {
       const int* slots = s.list;
       return s.list.count() * 10000 + s.list.valid_count() * 2 + (slots != nullptr);
     },
     {}},
    {"purge",
     [](SCENE& s, const STATE&) {
       s.list.purge();
       return 0;
     },
     {}},
};

// 40 entries, a hole and a duplicate among them, with room for 48: the list
// builds or refills an index.
template <unsigned int method>
void offer(SCENE& s) {
  s.offered_method = method;
  s.offered = s.arrays.make(method, 48);
  std::iota(s.offered, s.offered + 40, 5001);
  s.offered[2] = 0;
  s.offered[5] = 5001;
  s.pointer = s.offered;
}

int set_buffer(SCENE& s, const STATE&) {
  return s.list.SetBuffer(static_cast<AllocationMethod>(s.offered_method), s.pointer, 40, 48,
                          &RELEASE_RECORDER::record, s.arrays.releases());
}

const std::vector<int> kSetBufferFailures = {-2, -7};

const OPERATION kSetBuffers[] = {
    {"SetBuffer(AM_CALLER)", set_buffer, kSetBufferFailures, offer<AM_CALLER>, true},
    {"SetBuffer(AM_PERSISTENT)", set_buffer, kSetBufferFailures, offer<AM_PERSISTENT>, true},
    {"SetBuffer(AM_NEW)", set_buffer, kSetBufferFailures, offer<AM_NEW>, true},
    {"SetBuffer(AM_MALLOC)", set_buffer, kSetBufferFailures, offer<AM_MALLOC>, true},
    {"SetBuffer(AM_KERNEL)", set_buffer, kSetBufferFailures, offer<AM_KERNEL>, true},
    {"SetBuffer(AM_CALLBACK)", set_buffer, kSetBufferFailures, offer<AM_CALLBACK>, true},
    {"SetBuffer(a method without a release)", set_buffer, kSetBufferFailures, offer<77>, true},
    {"SetBuffer(AM_POOL), refused", set_buffer, {-2}, offer<AM_POOL>},
    {"SetBuffer of a small array",
     [](SCENE& s, const STATE&) { return s.list.SetBuffer(AM_MALLOC, s.pointer, 6); },
     kSetBufferFailures,
     [](SCENE& s) {
       offer<AM_MALLOC>(s);
       s.offered[1] = 0;
     },
     true},
};

// 1: `made` has the list's slots, holes and cursor; 0: it holds `otherwise`.
int copied_or(SCENE& s, const LIST_SNAPSHOT& otherwise) {
  const LIST_SNAPSHOT copy = LIST_SNAPSHOT::of(s.made);
  if (copy.same_contents(LIST_SNAPSHOT::of(s.list))) return 1;
  return copy.same_contents(otherwise) ? 0 : -100;
}

// A list whose array goes to a callback: the assignment must release it.
void give_made_a_callback_array(SCENE& s) {
  int* array = s.arrays.make(AM_CALLBACK, 4);
  std::iota(array, array + 4, 6001);
  s.made.SetBuffer(AM_CALLBACK, array, 4, 0, &RELEASE_RECORDER::record, s.arrays.releases());
}

const OPERATION kCopiesAndMoves[] = {
    {"copy construction",
     [](SCENE& s, const STATE&) {
       TAG_LIST copy(s.list);
       s.made = std::move(copy);
       return copied_or(s, LIST_SNAPSHOT{});  // a copy without storage is empty
     },
     {0}},
    {"copy assignment",
     [](SCENE& s, const STATE&) {
       const LIST_SNAPSHOT before = LIST_SNAPSHOT::of(s.made);
       s.made = s.list;
       return copied_or(s, before);  // without storage, made keeps its tags
     },
     {0},
     give_made_a_callback_array},
    {"move construction",
     [](SCENE& s, const STATE&) {
       TAG_LIST moved(std::move(s.list));
       s.made = std::move(moved);
       return s.made.count();
     },
     {}},
    {"move assignment",
     [](SCENE& s, const STATE&) {
       s.made = std::move(s.list);
       return s.made.count();
     },
     {},
     give_made_a_callback_array},
};

void copy_into_made(SCENE& s) { s.made = s.list; }

// Without its working buffers a comparison answers "unequal".
const OPERATION kComparisons[] = {
    {"== a copy",
     [](SCENE& s, const STATE&) { return static_cast<int>(s.list == s.made); },
     {0},
     copy_into_made},
    {"!= a copy",
     [](SCENE& s, const STATE&) { return static_cast<int>(s.list != s.made); },
     {1},
     copy_into_made},
    {"== another list",
     [](SCENE& s, const STATE&) { return static_cast<int>(s.list == s.other); },
     {0}},
};

// ---- checks ----

// A list without an index past its pooled slots may refuse to search (-4);
// otherwise every held tag is found at a slot that holds it.
void expect_held_tags_found(const TAG_LIST& list, const char* which, bool refusal_allowed) {
  const VIRTUAL_LIST* header = header_of(list);
  if (header == nullptr || header->slots == nullptr) return;
  const bool may_refuse =
      refusal_allowed && header->index == nullptr && header->capacity > VIRTUAL_LIST::kPooledSlots;
  for (int p = 0; p <= header->high_index; ++p) {
    const int tag = header->slots[p];
    if (tag == 0) continue;
    const int found = list.find(tag);
    if (found == -4 && may_refuse) continue;
    if (found < 0 || found > header->high_index || header->slots[found] != tag) {
      ADD_FAILURE() << which << ": find(" << tag << ") answered " << found
                    << " for the tag at slot " << p;
      return;
    }
  }
}

// Once allocations succeed again a list stores and finds as usual. One that
// lost its index past 32 slots gets a new one from its next growth, forced
// here by appending zeros: they count toward the room needed but store
// nothing.
void expect_works_again(TAG_LIST& list, const char* which) {
  const VIRTUAL_LIST* header = header_of(list);
  if (header != nullptr && header->slots == nullptr) {
    EXPECT_EQ(list.add(kFreshTag), -3) << which << ": a header without slots stores nothing";
    return;
  }
  if (header != nullptr && header->index == nullptr &&
      header->capacity > VIRTUAL_LIST::kPooledSlots) {
    const std::vector<int> zeros(static_cast<std::size_t>(header->capacity - header->high_index));
    EXPECT_EQ(list.add_no_check(zeros.data(), size_of(zeros)), 1) << which;
    EXPECT_NE(header_of(list)->index, nullptr) << which << ": growth builds a new index";
  }
  const int count = list.count();
  EXPECT_EQ(list.add(kFreshTag), count) << which << ": a new tag goes after the last slot";
  expect_held_tags_found(list, which, false);
}

// SetBuffer took the offered array, or left it and the caller's pointer alone.
void settle_offer(SCENE& s) {
  if (s.offered == nullptr) return;
  const VIRTUAL_LIST* header = header_of(s.list);
  if (header != nullptr && header->slots == s.offered) {
    EXPECT_EQ(s.pointer, s.offered_method == AM_CALLER ? s.offered : nullptr)
        << "the caller's pointer after an adoption";
    return;
  }
  EXPECT_EQ(s.pointer, s.offered) << "an array not adopted stays the caller's";
  s.arrays.release_unadopted(s.offered_method, s.offered);
}

std::string describe(const VIEWS& views) {
  std::string text;
  for (std::size_t i = 0; i < views.size(); ++i) {
    const LIST_SNAPSHOT& v = views[i];
    text += std::string(kListNames[i]) + ": ";
    if (!v.has_header) {
      text += "no header; ";
      continue;
    }
    text += std::to_string(v.slots.size()) + " slots of " + std::to_string(v.capacity) +
            ", cursor " + std::to_string(v.cursor) + (v.indexed ? ", indexed; " : "; ");
  }
  return text;
}

struct OUTCOME {
  int result = 0;
  VIEWS before;
  VIEWS after;
};

// What a failure may leave of a list: every tag at the position it had and
// the cursor where it was, or every tag and the cursor as the undisturbed
// run left them (a bulk append stores its values even when the index lost a
// pair; an adoption stands when its index could not be filled). A handle
// without a header may be left with an empty one, whose slot array could
// not be had; a copy constructed without storage is left empty, which is
// how the copy lands in a handle that had none. A list that had a header
// never loses it, nor a tag.
bool acceptable_after_failure(const LIST_SNAPSHOT& before, const LIST_SNAPSHOT& after,
                              const LIST_SNAPSHOT& undisturbed) {
  if (after.same_contents(before) || after.same_contents(undisturbed)) return true;
  return !before.has_header && after.has_header && after.slots.empty() && after.cursor == -1;
}

class AllocationFailureLoop : public StorageCheckedTest {
 protected:
  void TearDown() override {
    RecordProperty("attempts", std::to_string(attempts_));
    RecordProperty("area_failures", std::to_string(failures_of(KIND::area)));
    RecordProperty("persistent_failures", std::to_string(failures_of(KIND::persistent)));
    RecordProperty("heap_failures", std::to_string(failures_of(KIND::heap)));
    std::printf(
        "allocation failure loop: %lld attempts; the failure hit an area allocation in %lld, "
        "a persistent one in %lld, the heap in %lld\n",
        attempts_, failures_of(KIND::area), failures_of(KIND::persistent), failures_of(KIND::heap));
    StorageCheckedTest::TearDown();
  }

  long long failures_of(KIND kind) const { return failures_[static_cast<std::size_t>(kind)]; }

  // Shows that the replaced operator new is the one the library's objects
  // call, so that the heap's failures are not silently out of the loop.
  void expect_heap_failures() {
    EXPECT_GT(failures_of(KIND::heap), 0) << "no heap allocation of the library was failed";
  }

  template <std::size_t N>
  void run_table(const OPERATION (&operations)[N]) {
    for (const STATE& state : kStates) {
      for (const OPERATION& operation : operations) {
        SCOPED_TRACE(std::string(operation.name) + " on the " + state.name + " list");
        run_loop(state, operation);
        if (HasFailure()) return;  // one fault is enough to read; the rest repeat it
      }
    }
  }

 private:
  void run_loop(const STATE& state, const OPERATION& operation) {
    FAILURE_PLAN undisturbed;  // counts, fails nothing
    const OUTCOME reference = attempt(state, operation, undisturbed, nullptr);
    if (HasFailure()) return;
    for (bool from_then_on : {false, true}) {
      long long k = 1;
      for (;; ++k) {
        FAILURE_PLAN plan(
            k, from_then_on ? sm_control::Failure::from_then_on : sm_control::Failure::once);
        attempt(state, operation, plan, &reference);
        if (HasFailure()) return;
        if (!plan.reached()) break;
      }
      // Up to the failing one, an attempt allocates as the undisturbed run
      // does; otherwise some k would have been skipped.
      EXPECT_EQ(k, undisturbed.allocations() + 1) << "the attempts stopped early or late";
    }
  }

  // Builds the scene, runs the operation under `plan`, and checks everything
  // that must hold afterwards. `reference` is the undisturbed outcome.
  OUTCOME attempt(const STATE& state, const OPERATION& operation, FAILURE_PLAN& plan,
                  const OUTCOME* reference) {
    SCOPED_TRACE(reference == nullptr
                     ? std::string("undisturbed")
                     : "allocation " + std::to_string(plan.k()) + " failing" +
                           (plan.from_then_on() ? " and every later one" : " once"));
    ++attempts_;
    const FREE_COUNTS pool_sizes = free_counts();
    OUTCOME outcome;
    {
      SCENE scene;
      build_other(scene.other);
      state.build(scene);
      if (!state.is_built(header_of(scene.list))) {
        ADD_FAILURE() << "the state was not built";
        return outcome;
      }
      if (operation.prepare != nullptr) operation.prepare(scene);
      outcome.before = views_of(scene);
      // Only a handle without a header can answer -2, with the diagnostic.
      const bool may_lack_a_header = !outcome.before[0].has_header;
      if (may_lack_a_header) begin_debug_capture();
      outcome.result = run_under(plan, [&] { return operation.run(scene, state); });
      if (may_lack_a_header) expect_diagnostic(end_debug_capture(), outcome.result == -2);
      outcome.after = views_of(scene);
      if (plan.reached()) ++failures_[static_cast<std::size_t>(g_failed_kind)];
      sm_control::reset();

      expect_answer(operation, plan, reference, outcome);
      settle_offer(scene);
      for (std::size_t i = 0; i < scene.lists().size(); ++i) {
        const TAG_LIST& list = *scene.lists()[i];
        EXPECT_EQ(list_fault(list), "") << kListNames[i];
        expect_held_tags_found(list, kListNames[i], true);
      }
      EXPECT_EQ(books().fault({&scene.list, &scene.other, &scene.made}), "");
      for (std::size_t i = 0; i < scene.lists().size(); ++i) {
        expect_works_again(*scene.lists()[i], kListNames[i]);
      }
      for (TAG_LIST* list : scene.lists()) list->purge();
      EXPECT_EQ(scene.arrays.live_callback_arrays(), 0);
      EXPECT_FALSE(scene.arrays.foreign_release());
    }
    EXPECT_EQ(books().fault(), "") << "blocks held by no list";
    EXPECT_EQ(sm_control::live_persistent_blocks(), 0);
    EXPECT_EQ(ZQ_MEMORY_live_blocks(), 0);
    trim_pools(pool_sizes);
    return outcome;
  }

  // Runs `operation` with every pool drained and the plan armed.
  template <class RUN>
  static int run_under(FAILURE_PLAN& plan, RUN operation) {
    const ALL_POOLS_DRAINED drained;
    g_plan = &plan;
    sm_control::set_allocation_gate(storage_manager_gate);
    const int result = operation();
    sm_control::set_allocation_gate(nullptr);
    g_plan = nullptr;
    return result;
  }

  static void expect_diagnostic(const std::string& output, bool wanted) {
    EXPECT_EQ(occurrences(output, kNoHeaderMessage), wanted ? 1 : 0)
        << "-2, and only -2, comes with the diagnostic, once";
  }

  static void expect_answer(const OPERATION& operation, const FAILURE_PLAN& plan,
                            const OUTCOME* reference, const OUTCOME& outcome) {
    if (reference == nullptr) return;
    if (!plan.reached()) {
      EXPECT_EQ(outcome.result, reference->result) << "no allocation failed";
    } else if (outcome.result != reference->result) {
      EXPECT_TRUE(one_of(outcome.result, operation.failures))
          << "answered " << outcome.result << "; undisturbed " << reference->result;
      for (std::size_t i = 0; i < outcome.after.size(); ++i) {
        EXPECT_TRUE(
            acceptable_after_failure(outcome.before[i], outcome.after[i], reference->after[i]))
            << kListNames[i] << " after answering " << outcome.result << ": "
            << describe(outcome.after) << "before: " << describe(outcome.before);
      }
      return;
    }
    VIEWS wanted = reference->after;
    if (operation.succeeds_without_index && !outcome.after[0].indexed) wanted[0].indexed = false;
    EXPECT_TRUE(outcome.after == wanted) << "a success left " << describe(outcome.after)
                                         << "the undisturbed run " << describe(reference->after);
  }

  long long attempts_ = 0;
  std::array<long long, 3> failures_{};  // attempts whose failure hit each KIND
};

TEST_F(AllocationFailureLoop, SingleTagAdds) { run_table(kSingleTagAdds); }

TEST_F(AllocationFailureLoop, BulkAdds) {
  run_table(kBulkAdds);
  expect_heap_failures();  // scratch arrays and sort buffers
}

TEST_F(AllocationFailureLoop, ListAdds) {
  run_table(kListAdds);
  expect_heap_failures();  // the copy of the list's own slots
}

TEST_F(AllocationFailureLoop, SearchesAndRemoval) {
  run_table(kSearches);
  expect_heap_failures();  // sort buffers
}

TEST_F(AllocationFailureLoop, ReadsAndPurge) { run_table(kReadsAndPurge); }
TEST_F(AllocationFailureLoop, SetBufferWithEachMethod) { run_table(kSetBuffers); }
TEST_F(AllocationFailureLoop, CopiesAndMoves) { run_table(kCopiesAndMoves); }

TEST_F(AllocationFailureLoop, Comparisons) {
  run_table(kComparisons);
  expect_heap_failures();  // working buffers
}

}  // namespace
