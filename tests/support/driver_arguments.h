// tests/support/driver_arguments.h - the operation driver's choice of
// arguments: which list, which tags and values, which index, which release
// rule. Every decision is asked of CHOICES, in a fixed order, so that the
// same choices replay the same run.
#pragma once

#include <climits>
#include <limits>
#include <type_traits>
#include <vector>

#include "tag_list/tag_list.h"
#include "tests/support/list_driver.h"
#include "tests/support/list_model.h"

class DRIVER_ARGUMENTS {
 public:
  // Methods outside AllocationMethod: the list keeps the array and never
  // releases it.
  static constexpr unsigned int kForeignMethods[] = {6, 7, 100, 254, 256, 0x7fffffffu, 0xffffffffu};

  DRIVER_ARGUMENTS(CHOICES& choices, int largest_bulk)
      : choices_(choices), largest_bulk_(largest_bulk) {}

  long long between(long long low, long long high) { return choices_.between(low, high); }
  int pick(int low, int high) { return static_cast<int>(between(low, high)); }
  int pick_list() { return pick(0, LIST_DRIVER::kLists - 1); }

  // Mostly small tags, a few held ones, now and then an extreme one or 0.
  int tag_for(const MODEL& model) {
    const int kind = pick(0, 19);
    if (kind == 0) return kExtremeTags[pick(0, 6)];
    if (kind <= 4 && model.count() > 0)
      return model.slots()[static_cast<std::size_t>(pick(0, model.count() - 1))];
    return pick(-40, 40);
  }

  // Values for a bulk add: mostly a few, sometimes up to largest_bulk.
  std::vector<int> values_for(const MODEL& model) {
    return values_for(model, pick(0, 3) == 0 ? pick(1, largest_bulk_) : pick(1, 12));
  }
  std::vector<int> values_for(const MODEL& model, int n) {
    std::vector<int> values(static_cast<std::size_t>(n));
    for (int& v : values) v = tag_for(model);
    return values;
  }

  int largest_bulk() const { return largest_bulk_; }

  // An index of type INDEX for a list of `count` slots: the type's extremes,
  // or one near the slots, negative ones included.
  template <class INDEX>
  INDEX index_for(int count) {
    switch (pick(0, 4)) {
      case 0: return std::numeric_limits<INDEX>::min();
      case 1: return std::numeric_limits<INDEX>::max();
      default: {
        const long long i = between(-2, count + 1);
        if constexpr (!std::is_signed_v<INDEX>) {
          if (i < 0) return std::numeric_limits<INDEX>::max();
        }
        return static_cast<INDEX>(i);
      }
    }
  }

  unsigned int method_for_adoption() {
    const unsigned int methods[] = {AM_CALLER, AM_PERSISTENT, AM_NEW, AM_MALLOC,
                                    AM_KERNEL, AM_CALLBACK,   AM_POOL};
    if (pick(0, 9) == 0) return foreign_method();
    return methods[pick(0, 6)];
  }

  unsigned int foreign_method() { return kForeignMethods[pick(0, 6)]; }

 private:
  static constexpr int kExtremeTags[] = {INT_MIN, INT_MIN + 1, INT_MAX, INT_MAX - 1, -1, 1, 0};

  CHOICES& choices_;
  int largest_bulk_;
};
