// tests/iteration_test.cpp - walking a list with range-for, and contains,
// size and empty, on every kind of list.
//
// A walk reads the slot array and never the cursor, so next() is the
// reference it is checked against: both must yield the valid tags in
// position order, and the walk must leave next()'s place alone.

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tag_list/tag_list.h"
#include "tests/support/storage_checks.h"

namespace {

// Every shape a list reaches: no header; pooled slots with holes, one at the
// start and one at the end; a grown, indexed list; a caller's array adopted
// with zeros in it; a header whose tags were all removed.
struct LIST_KIND {
  std::string name;
  std::function<void(TAG_LIST&, std::vector<int>& adopted)> build;
};

const std::vector<LIST_KIND>& list_kinds() {
  static const std::vector<LIST_KIND> kinds = {
      {"empty handle", [](TAG_LIST&, std::vector<int>&) {}},
      {"pooled with holes",
       [](TAG_LIST& list, std::vector<int>&) {
         for (int tag : {7, 11, 22, 33, -44, 55}) list.add(tag);
         list.remove(7);
         list.remove(22);
         list.remove(55);
       }},
      {"grown and indexed",
       [](TAG_LIST& list, std::vector<int>&) {
         for (int tag = 1; tag <= 100; ++tag) list.add(tag * 3);
         for (int tag = 1; tag <= 100; tag += 7) list.remove(tag * 3);
       }},
      {"adopted array",
       [](TAG_LIST& list, std::vector<int>& adopted) {
         adopted = {0, 5, 0, 0, -6, 7, 0};
         int* array = adopted.data();
         list.SetBuffer(AM_CALLER, array, static_cast<int>(adopted.size()));
       }},
      {"all removed",
       [](TAG_LIST& list, std::vector<int>&) {
         list.add(1);
         list.add(2);
         list.remove(1);
         list.remove(2);
       }},
  };
  return kinds;
}

// The valid tags as next() yields them from the start.
std::vector<int> by_next(const TAG_LIST& list) {
  std::vector<int> tags;
  list.reset();
  for (int tag = list.next(); tag != 0; tag = list.next()) tags.push_back(tag);
  return tags;
}

std::vector<int> by_range_for(const TAG_LIST& list) {
  std::vector<int> tags;
  for (int tag : list) tags.push_back(tag);
  return tags;
}

class Iteration : public StorageCheckedTest {
 protected:
  // Runs `check` on a list of every kind; the adopted array outlives it.
  void for_every_kind(const std::function<void(TAG_LIST&)>& check) {
    for (const LIST_KIND& kind : list_kinds()) {
      SCOPED_TRACE(kind.name);
      std::vector<int> adopted;
      TAG_LIST list;
      kind.build(list, adopted);
      check(list);
    }
  }
};

TEST_F(Iteration, RangeForVisitsTheValidTagsInPositionOrder) {
  for_every_kind([](TAG_LIST& list) {
    const TAG_LIST& seen = list;
    const std::vector<int> expected = by_next(list);
    EXPECT_EQ(by_range_for(seen), expected);
    // As an iterator range for the standard algorithms.
    EXPECT_EQ(std::vector<int>(seen.begin(), seen.end()), expected);
    EXPECT_EQ(std::distance(seen.begin(), seen.end()), seen.valid_count());
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 0), 0);
  });
}

TEST_F(Iteration, NestedWalksAndAWalkWithNextInProgressAreUndisturbed) {
  for_every_kind([](TAG_LIST& list) {
    const std::vector<int> expected = by_next(list);
    list.reset();
    const int first = list.next();
    int pairs = 0;
    for (int outer : list) {
      for (int inner : list) pairs += outer != 0 && inner != 0;
    }
    EXPECT_EQ(pairs, list.valid_count() * list.valid_count());
    // next() goes on after the first tag, as if no walk had happened.
    std::vector<int> resumed;
    if (first != 0) resumed.push_back(first);
    for (int tag = list.next(); tag != 0; tag = list.next()) resumed.push_back(tag);
    EXPECT_EQ(resumed, expected);
  });
}

TEST_F(Iteration, ContainsSizeAndEmptyAgreeWithFindAndValidCount) {
  for_every_kind([](TAG_LIST& list) {
    const TAG_LIST& seen = list;
    EXPECT_EQ(seen.size(), seen.valid_count());
    EXPECT_EQ(seen.empty(), seen.valid_count() == 0);
    // The tags held, the removed ones and some never held; 0 never counts.
    for (int tag : {0, 3, 5, 7, 11, 22, 33, -44, 55, 300, 301, -6, 1, 2}) {
      SCOPED_TRACE(tag);
      EXPECT_EQ(seen.contains(tag), seen.find(tag) >= 0);
    }
  });
}

TEST_F(Iteration, AWalkSkipsTagsRemovedAheadOfIt) {
  TAG_LIST list;
  for (int tag : {1, 2, 3, 4}) list.add(tag);
  std::vector<int> seen;
  for (int tag : list) {
    seen.push_back(tag);
    if (tag == 1) list.remove(3);
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 4}));
}

// `if (list)` and `list == nullptr` ask about the slot array, empty() about
// the tags: a list whose tags were all removed keeps its array.
TEST_F(Iteration, EmptyAsksAboutTagsAndNullAboutTheSlotArray) {
  TAG_LIST list;
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(list == nullptr);
  EXPECT_FALSE(static_cast<bool>(list));
  list.add(5);
  list.remove(5);
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(list != nullptr);
  EXPECT_TRUE(nullptr != list);
  EXPECT_TRUE(static_cast<bool>(list));
}

}  // namespace
