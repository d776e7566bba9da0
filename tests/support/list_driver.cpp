// tests/support/list_driver.cpp - the random operation driver: the operations and their checks.

#include "tests/support/list_driver.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <type_traits>
#include <utility>

#include "platform/kernel/zq_control.h"
#include "platform/storage_manager/sm_control.h"
#include "tests/support/answers.h"
#include "tests/support/driver_arguments.h"
#include "tests/support/failure_window.h"
#include "tests/support/invariants.h"
#include "tests/support/list_access.h"
#include "tests/support/list_model.h"
#include "tests/support/method_arrays.h"
#include "tests/support/pool_access.h"
#include "tests/support/storage_books.h"

namespace {

// A search through a list without an index is refused once the list is past
// its pooled slots; it gets an index again only by growing.
bool refuses_searches(const TAG_LIST& list) {
  const VIRTUAL_LIST* header = header_of(list);
  return header != nullptr && header->index == nullptr &&
         header->capacity > VIRTUAL_LIST::kPooledSlots;
}

// A header whose slot array could not be had stores nothing (-3).
bool lacks_slots(const TAG_LIST& list) {
  const VIRTUAL_LIST* header = header_of(list);
  return header != nullptr && header->slots == nullptr;
}

// True when storing one more tag makes the list grow first.
bool is_full(const TAG_LIST& list) {
  const VIRTUAL_LIST* header = header_of(list);
  return header != nullptr && header->high_index + 1 >= header->capacity;
}

// Values an unchecked append may store and leave the list one slot short of
// full. A bulk append that would fill the last slot grows first, so only
// single adds ever fill it: such appends let the next single add fill it,
// and the growth after that copy a full array.
int values_short_of_full(const TAG_LIST& list) {
  const VIRTUAL_LIST* header = header_of(list);
  return header == nullptr ? 0 : header->capacity - header->high_index - 2;
}

}  // namespace

struct LIST_DRIVER::STATE {
  STATE(CHOICES& c, OPTIONS o) : arguments(c, o.largest_bulk), options(o) {}

  const bool recorded_before = sm_control::recording();  // restored at the end

  DRIVER_ARGUMENTS arguments;
  OPTIONS options;
  FAILURE_WINDOW failures;
  // Every array the driver hands a list; those under a rule that releases
  // nothing stay here while a list may use them. Made before the lists, so
  // that it outlives them.
  METHOD_ARRAYS arrays;
  std::array<TAG_LIST, kLists> lists;
  std::array<MODEL, kLists> models;
  // While failures are planned: each list as the step found it, and what a
  // failure may leave besides that and the model of success.
  std::array<MODEL, kLists> as_found;
  std::array<std::optional<MODEL>, kLists> alternatives;
  std::string fault;
  long long operations = 0;
  long long planned_failures = 0;
  long long adoptions = 0;
  long long growths = 0;
  int longest_list = 0;

  STORAGE_BOOKS books;

  int pick(int low, int high) { return arguments.pick(low, high); }
  int pick_list() { return arguments.pick_list(); }
  int tag_for(int l) { return arguments.tag_for(model_at(l)); }
  TAG_LIST& list_at(int l) { return lists[static_cast<std::size_t>(l)]; }
  MODEL& model_at(int l) { return models[static_cast<std::size_t>(l)]; }

  // ---- checks ----

  bool fail(const std::string& what) {
    if (fault.empty()) fault = "operation " + std::to_string(operations) + ": " + what;
    return false;
  }

  bool expect(bool condition, const std::string& what) { return condition || fail(what); }

  bool expect_result(int result, int wanted, const char* operation) {
    if (result == wanted) return true;
    return fail(std::string(operation) + " answered " + std::to_string(result) + ", wanted " +
                std::to_string(wanted));
  }

  // While failures are planned, answers may be failures.
  bool lenient() const { return failures.is_open(); }

  // True when `result` is one of `allowed` and failures are planned: the
  // call failed, and it must have left each list as it was or as success
  // would have left it, which the step checks.
  bool failed(int result, const std::vector<int>& allowed) const {
    return lenient() && one_of(result, allowed);
  }

  // ---- single-tag operations ----

  bool add_one(int l, bool checked) {
    TAG_LIST& list = list_at(l);
    MODEL& model = model_at(l);
    const int tag = tag_for(l);
    const bool refused = checked && refuses_searches(list) && !is_full(list);
    const bool no_slots = lacks_slots(list);
    const int p = checked ? list.add(tag) : list.add_no_check(tag);
    const char* name = checked ? "add(tag)" : "add_no_check(tag)";
    if (tag == 0) return expect_result(p, -1, name);
    model.has_header = true;
    if (no_slots) return expect_result(p, -3, name);
    if (refused) return expect_result(p, -4, name);
    if (failed(p, checked ? kAddFailures : kUncheckedAddFailures)) {
      // The model becomes what success would have left; the step then takes
      // the list as it was or as that.
      if (!(checked && model.contains(tag))) model.append(tag);
      return true;
    }
    if (checked && model.contains(tag)) {
      return expect(model.holds(p, tag), "add of a held tag answered " + std::to_string(p));
    }
    if (!expect_result(p, model.count(), name)) return false;
    model.append(tag);
    return true;
  }

  bool find_one(int l) {
    TAG_LIST& list = list_at(l);
    const MODEL& model = model_at(l);
    const int tag = tag_for(l);
    const int p = list.find(tag);
    if (tag == 0) return expect_result(p, -1, "find(0)");
    if (refuses_searches(list)) return expect_result(p, -4, "find without an index");
    if (model.contains(tag))
      return expect(model.holds(p, tag), "find answered " + std::to_string(p));
    return expect_result(p, -1, "find of an absent tag");
  }

  bool remove_one(int l) {
    TAG_LIST& list = list_at(l);
    MODEL& model = model_at(l);
    const int tag = tag_for(l);
    const bool refused = refuses_searches(list);
    const int p = list.remove(tag);
    if (tag == 0 || !model.has_header) return expect_result(p, -1, "remove");
    if (refused) return expect_result(p, -4, "remove without an index");
    if (!model.contains(tag)) return expect_result(p, -1, "remove of an absent tag");
    if (!expect(model.holds(p, tag), "remove answered " + std::to_string(p))) return false;
    model.clear_slot(p);
    return true;
  }

  // ---- bulk operations ----

  // The values a bulk add of `values` appends to the model.
  static std::vector<int> appended(const MODEL& model, const std::vector<int>& values,
                                   bool checked) {
    std::vector<int> added;
    for (int v : values) {
      if (v != 0 && !(checked && model.contains(v))) added.push_back(v);
    }
    return added;
  }

  // `refused` and `no_slots` describe the list before the call.
  bool bulk_result(int l, const std::vector<int>& values, bool checked, bool refused, bool no_slots,
                   int result, const char* name) {
    MODEL& model = model_at(l);
    model.has_header = true;
    const bool any = std::any_of(values.begin(), values.end(), [](int v) { return v != 0; });
    if (refused && any) return expect_result(result, -4, name);
    // An unchecked append needs slots whatever it appends; a checked one
    // only when some value is absent.
    if (no_slots && (!checked || any)) return expect_result(result, -3, name);
    // After a failure the model is what success would have left.
    if (!failed(result, checked ? kAddFailures : kUncheckedAddFailures) &&
        !expect_result(result, 1, name)) {
      return false;
    }
    for (int v : appended(model, values, checked)) model.append(v);
    return true;
  }

  bool add_many(int l, bool checked) {
    TAG_LIST& list = list_at(l);
    const char* name = checked ? "add(values, n)" : "add_no_check(values, n)";
    const int kind = pick(0, 19);
    if (kind == 0) {  // nothing to add: refused before the list is touched
      const int counts[] = {0, -1, INT_MIN, 5};
      const int n = counts[pick(0, 3)];
      const int* values = n > 0 ? nullptr : counts;
      const int result = checked ? list.add(values, n) : list.add_no_check(values, n);
      return expect_result(result, -1, name);
    }
    std::vector<int> values;
    const int* source = nullptr;
    const MODEL& model = model_at(l);
    if (kind == 1 && model.count() > 0) {  // a slice of the list's own array
      const int offset = pick(0, model.count() - 1);
      const int n = pick(1, model.count() - offset);
      values.assign(model.slots().begin() + offset, model.slots().begin() + offset + n);
      source = static_cast<const int*>(list) + offset;
    } else if (const int short_of_full = values_short_of_full(list);
               kind == 2 && !checked && short_of_full > 0 &&
               short_of_full <= arguments.largest_bulk()) {
      values = arguments.values_for(model, short_of_full);
      std::replace(values.begin(), values.end(), 0, 1);  // every value is stored
      source = values.data();
    } else {
      values = arguments.values_for(model_at(l));
      source = values.data();
    }
    const bool refused = checked && refuses_searches(list);
    const bool no_slots = lacks_slots(list);
    const int n = static_cast<int>(values.size());
    const int result = checked ? list.add(source, n) : list.add_no_check(source, n);
    return bulk_result(l, values, checked, refused, no_slots, result, name);
  }

  bool add_list(int l, bool checked) {
    const int from = pick_list();
    TAG_LIST& list = list_at(l);
    const MODEL source = model_at(from);
    const bool refused = checked && refuses_searches(list);
    const bool no_slots = lacks_slots(list);
    const TAG_LIST& other = list_at(from);
    const int result = checked ? list.add(other) : list.add_no_check(other);
    const char* name = checked ? "add(list)" : "add_no_check(list)";
    if (source.count() == 0) return expect_result(result, -1, name);
    return bulk_result(l, source.slots(), checked, refused, no_slots, result, name);
  }

  // ---- reading ----

  bool walk(int l) {
    const TAG_LIST& list = list_at(l);
    MODEL& model = model_at(l);
    if (pick(0, 3) == 0) {
      list.reset();
      if (model.has_header) model.cursor = -1;
      return true;
    }
    const int got = list.next();
    return expect_result(got, model.next(), "next");
  }

  template <class INDEX>
  bool read_at(int l) {
    const TAG_LIST& list = list_at(l);
    MODEL& model = model_at(l);
    const INDEX i = arguments.template index_for<INDEX>(model.count());
    const int got = list[i];
    int wanted = 0;
    if constexpr (std::is_signed_v<INDEX>) {
      if (i >= 0) wanted = model.slot_at(static_cast<unsigned long long>(i));
    } else {
      wanted = model.slot_at(i);
    }
    return expect_result(got, wanted, "operator[]");
  }

  bool read(int l) {
    switch (pick(0, 5)) {
      case 0: return read_at<short>(l);
      case 1: return read_at<unsigned short>(l);
      case 2: return read_at<int>(l);
      case 3: return read_at<unsigned int>(l);
      case 4: return read_at<long>(l);
      default: return read_at<unsigned long>(l);
    }
  }

  // ---- whole lists ----

  bool copy_or_move() {
    const int to = pick_list();
    const int from = pick_list();
    TAG_LIST& target = list_at(to);
    TAG_LIST& source = list_at(from);
    const MODEL copied = model_at(from);
    switch (pick(0, 3)) {
      case 0: target = source; break;
      case 1: {
        TAG_LIST copy(source);
        target = std::move(copy);
        // A copy constructed without storage is an empty handle.
        if (lenient()) alternatives[static_cast<std::size_t>(to)] = MODEL{};
        break;
      }
      case 2:
        target = std::move(source);
        if (to != from) model_at(from) = MODEL{};
        break;
      default: {  // a copy built, compared and dropped
        TAG_LIST copy(source);
        if (!lenient() && !expect(copy == source, "a copy differs from its source")) return false;
        return true;
      }
    }
    model_at(to) = copied;
    return true;
  }

  bool compare() {
    const int first = pick_list();
    const int second = pick_list();
    TAG_LIST& a = list_at(first);
    TAG_LIST& b = list_at(second);
    const MODEL& model_a = model_at(first);
    const MODEL& model_b = model_at(second);
    const bool equal = pick(0, 1) == 0 ? a == b : !(a != b);
    if (lenient()) return true;
    const bool wanted = model_a.has_header == model_b.has_header && model_a.same_tags(model_b);
    return expect(equal == wanted,
                  std::string("comparison answered ") + (equal ? "equal" : "unequal"));
  }

  bool purge(int l) {
    list_at(l).purge();
    model_at(l) = MODEL{};
    return true;
  }

  // ---- adoption ----

  bool set_buffer(int l) {
    if (pick(0, 9) == 0) return readopt_own_array(l);
    const unsigned int method = arguments.method_for_adoption();
    // Mostly valid arguments; otherwise each kind of refusal.
    const int fault_kind = pick(0, 9);
    const int bad_counts[] = {0, -1, INT_MIN};
    const int n =
        fault_kind == 0 ? bad_counts[pick(0, 2)] : (pick(0, 2) == 0 ? pick(1, 80) : pick(1, 20));
    int capacity = pick(0, 1) == 0 ? 0 : n + pick(0, 40);
    if (fault_kind == 1) capacity = pick(0, 1) == 0 ? -1 : n - 1;
    const bool null_array = fault_kind == 2;
    const RELEASE_FN release = fault_kind == 3 ? nullptr : &RELEASE_RECORDER::record;
    const int size = std::max({n, capacity, 1});
    int* const array = null_array ? nullptr : arrays.make(method, size);
    if (!null_array && array == nullptr) return true;  // the heap said no: nothing to adopt
    if (array != nullptr) {
      for (int i = 0; i < std::max(n, 0); ++i) array[i] = tag_for(l);
    }
    return adopt(l, method, array, n, capacity, release, true);
  }

  // Hands the list a part of the array it holds. Refused while the list
  // would release that array first; allowed when the list holds it under a
  // method that never releases, such as AM_CALLER. The array stays the
  // driver's then, so only such methods are offered for it.
  bool readopt_own_array(int l) {
    TAG_LIST& list = list_at(l);
    const VIRTUAL_LIST* header = header_of(list);
    if (header == nullptr || header->slots == nullptr) return true;
    const int offset = pick(0, header->capacity - 1);
    const int n = pick(1, header->capacity - offset);
    unsigned int method = arguments.method_for_adoption();
    if (!header->releases_slots() && pick(0, 3) != 0) {
      method = pick(0, 1) == 0 ? AM_CALLER : arguments.foreign_method();
    }
    if (!header->releases_slots() && method != AM_CALLER && method != AM_POOL &&
        method <= AM_KERNEL) {
      return true;  // the list would release the driver's array by that method
    }
    return adopt(l, method, header->slots + offset, n, 0, nullptr, false);
  }

  // `fresh` arrays were made for this call, and are the driver's to release
  // if the list does not take them; the others belong to the list already.
  bool adopt(int l, unsigned int method, int* array, int n, int capacity, RELEASE_FN release,
             bool fresh) {
    TAG_LIST& list = list_at(l);
    MODEL& model = model_at(l);
    const VIRTUAL_LIST* before = header_of(list);
    const bool had_index = before != nullptr && before->index != nullptr;
    const bool releases_current = before != nullptr && before->slots != nullptr &&
                                  before->releases_slots() && before->in_slots(array);
    const bool valid = n > 0 && (capacity == 0 || n <= capacity) && array != nullptr &&
                       method != AM_POOL && !(method == AM_CALLBACK && release == nullptr) &&
                       !releases_current;
    std::vector<int> entries;
    if (valid) entries.assign(array, array + n);
    int* pointer = array;
    const int result = list.SetBuffer(static_cast<AllocationMethod>(method), pointer, n, capacity,
                                      release, arrays.releases());
    const VIRTUAL_LIST* after = header_of(list);
    const bool adopted = after != nullptr && after->slots == array && array != nullptr &&
                         (result == 1 || result == -7);
    if (!adopted && fresh && array != nullptr) arrays.release_unadopted(method, array);
    model.has_header = true;
    if (failed(result, {-2, -7})) {  // the model as success would have left it
      if (valid) adopted_entries(model, entries, had_index);
      return true;
    }
    if (!valid) {
      return expect_result(result, -5, "SetBuffer with rejected arguments") &&
             expect(pointer == array, "a rejected SetBuffer changed the caller's pointer");
    }
    if (!expect_result(result, 1, "SetBuffer")) return false;
    if (!expect((pointer == nullptr) == (method != AM_CALLER),
                "SetBuffer left the caller's pointer wrong")) {
      return false;
    }
    ++adoptions;
    adopted_entries(model, entries, had_index);
    return true;
  }

  static void adopted_entries(MODEL& model, const std::vector<int>& entries, bool had_index) {
    model.assign(entries);
    if (had_index) model.cursor = -1;
  }

  // ---- planned failures ----

  bool plan_failure() {
    if (!options.plan_failures || lenient()) return true;
    failures.open(arguments);
    ++planned_failures;
    return true;
  }

  // The lists' own state is the model once failures are no longer planned.
  void take_models_from_lists() {
    for (int l = 0; l < kLists; ++l) model_at(l) = MODEL::of(list_at(l));
  }

  // After a step that may have met a failure, every list holds each tag at
  // the position it had and its cursor where it was, or as the model of
  // success says. A handle without a header may be left with an empty one,
  // whose slot array could not be had; a list never loses a header or a tag.
  bool lists_as_before_or_as_success() {
    for (int l = 0; l < kLists; ++l) {
      const auto i = static_cast<std::size_t>(l);
      const MODEL actual = MODEL::of(list_at(l));
      const bool empty_header_for_none = !as_found[i].has_header && actual.has_header &&
                                         actual.slots().empty() && actual.cursor == -1;
      if (actual == model_at(l) || actual == as_found[i] || empty_header_for_none ||
          (alternatives[i].has_value() && actual == *alternatives[i])) {
        continue;
      }
      return fail("after a planned failure list " + std::to_string(l) + " holds " +
                  actual.describe() + "; before the step " + as_found[i].describe() +
                  "; success would have left " + model_at(l).describe());
    }
    return true;
  }

  // ---- checks between operations ----

  // A list that lost its index may refuse to search, but no search may call
  // a tag the list holds absent.
  bool searches_see_held_tags(int l) {
    const MODEL held = MODEL::of(list_at(l));
    for (std::size_t p = 0; p < held.slots().size() && p < 64; ++p) {
      const int tag = held.slots()[p];
      if (tag == 0) continue;
      if (list_at(l).find(tag) == -1) {
        return fail("find calls held tag " + std::to_string(tag) + " absent");
      }
    }
    return true;
  }

  bool list_agrees(int l) {
    const TAG_LIST& list = list_at(l);
    const MODEL& model = model_at(l);
    const std::string invariant_fault = list_fault(list);
    if (!invariant_fault.empty()) return fail("list " + std::to_string(l) + ": " + invariant_fault);
    if (lenient()) return searches_see_held_tags(l);
    const MODEL actual = MODEL::of(list);
    if (!(actual == model)) {
      return fail("list " + std::to_string(l) + " holds " + actual.describe() + "; the model " +
                  model.describe());
    }
    return counts_agree(l);
  }

  // What the model knows without a walk through the slots.
  bool counts_agree(int l) {
    const TAG_LIST& list = list_at(l);
    const MODEL& model = model_at(l);
    return expect(list.count() == model.count() && list.valid_count() == model.valid_count(),
                  "count or valid_count disagree with the slots");
  }

  // Every slot and the invariants of each list on a full check; the counts
  // otherwise.
  bool lists_agree(bool full) {
    for (int l = 0; l < kLists; ++l) {
      if (!(full ? list_agrees(l) : counts_agree(l))) return false;
    }
    return true;
  }

  bool check_everything() {
    return fault.empty() && lists_agree(true) && storage_accounted() && fault.empty();
  }

  bool storage_accounted() {
    if (failures.draining()) return true;  // drained blocks are in use by nobody
    std::vector<const TAG_LIST*> all;
    for (const TAG_LIST& list : lists) all.push_back(&list);
    const std::string storage_fault = books.fault(all);
    return expect(storage_fault.empty(), storage_fault) &&
           expect(arrays.live_callback_arrays() == STORAGE_BOOKS::held_by(all, AM_CALLBACK),
                  "callback arrays held by no list") &&
           expect(!arrays.foreign_release(),
                  "a release callback came for an array the driver does not own");
  }

  // Driver-owned arrays that no list holds any more.
  void free_unused_arrays() {
    const auto in_use = [&](const int* array, int size) {
      for (const TAG_LIST& list : lists) {
        const int* slots = list;
        if (slots != nullptr && slots >= array && slots < array + size) return true;
      }
      return false;
    };
    arrays.free_unused(in_use);
  }

  // ---- one step ----

  // Whether an operation that replaces a whole list runs. The choice is
  // asked only when the options skip some.
  bool replaces_list() {
    return options.replace_percent >= 100 || pick(1, 100) <= options.replace_percent;
  }

  bool operate(int operation, int l) {
    // Full checks walk every slot: a list past the size the options allow
    // is purged, so that steps stay quick.
    if (model_at(l).count() > options.largest_list) return purge(l);
    switch (operation) {
      case 0:
      case 1:
      case 2: return add_one(l, true);
      case 3:
      case 4: return add_one(l, false);
      case 5: return add_many(l, true);
      case 6: return add_many(l, false);
      case 7: return add_list(l, true);
      case 8: return add_list(l, false);
      case 9:
      case 10: return find_one(l);
      case 11:
      case 12: return remove_one(l);
      case 13:
      case 14: return walk(l);
      case 15: return read(l);
      case 16: return copy_or_move();
      case 17: return compare();
      case 18: return replaces_list() ? set_buffer(l) : true;
      case 19: return pick(0, 3) == 0 && replaces_list() ? purge(l) : true;
      default: return plan_failure();
    }
  }

  bool step() {
    if (!fault.empty()) return false;
    ++operations;
    const bool was_lenient = lenient();
    std::array<const int*, kLists> slots_before{};
    for (int l = 0; l < kLists; ++l) slots_before[static_cast<std::size_t>(l)] = list_at(l);
    // While failures are planned, the model is taken over from the lists
    // before each step, so that what the step may leave is known exactly.
    if (was_lenient) {
      take_models_from_lists();
      as_found = models;
      alternatives = {};
    }
    const int l = pick_list();
    if (!operate(pick(0, 20), l)) return false;
    count_growths(slots_before);
    note_longest_list();
    if (was_lenient) {
      if (!lists_as_before_or_as_success()) return false;
      take_models_from_lists();
      failures.operation_done();
    }
    const bool full_check = lenient() || operations % options.full_check_every == 0;
    if (!lists_agree(full_check)) return false;
    free_unused_arrays();
    return (!full_check || storage_accounted()) && fault.empty();
  }

  void note_longest_list() {
    for (const MODEL& model : models) longest_list = std::max(longest_list, model.count());
  }

  void count_growths(const std::array<const int*, kLists>& slots_before) {
    for (int l = 0; l < kLists; ++l) {
      const VIRTUAL_LIST* header = header_of(list_at(l));
      if (header != nullptr && header->method == AM_PERSISTENT &&
          header->slots != slots_before[static_cast<std::size_t>(l)] && header->high_index >= 0) {
        ++growths;
      }
    }
  }

  ~STATE() {
    failures.give_back_drained_blocks();
    sm_control::reset();
    for (TAG_LIST& list : lists) list.purge();
  }
};

LIST_DRIVER::LIST_DRIVER(CHOICES& choices, OPTIONS options) {
  // The books walk the pools' free lists after every step. Free blocks left
  // by earlier work in this process go back to the areas first: after a test
  // of three million tags, each step would walk three million nodes.
  trim_pools({});
  state_ = std::make_unique<STATE>(choices, options);
  // Millions of recorded calls would only cost memory here.
  sm_control::set_recording(false);
}

LIST_DRIVER::~LIST_DRIVER() {
  const bool recorded_before = state_->recorded_before;
  state_.reset();
  sm_control::set_recording(recorded_before);
}

LIST_DRIVER::OPTIONS LIST_DRIVER::OPTIONS::large_lists() {
  OPTIONS options;
  options.largest_bulk = 4000;
  options.largest_list = 150000;
  options.full_check_every = 500;
  options.replace_percent = 5;
  return options;
}

bool LIST_DRIVER::step() { return state_->step(); }
bool LIST_DRIVER::check_everything() { return state_->check_everything(); }
const std::string& LIST_DRIVER::fault() const { return state_->fault; }
long long LIST_DRIVER::operations() const { return state_->operations; }
long long LIST_DRIVER::planned_failures() const { return state_->planned_failures; }
long long LIST_DRIVER::adoptions() const { return state_->adoptions; }
long long LIST_DRIVER::growths() const { return state_->growths; }
int LIST_DRIVER::longest_list() const { return state_->longest_list; }
