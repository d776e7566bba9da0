// Several lists driven through seeded random sequences of every public
// operation, each answer checked against a plain model, and every list's
// invariants and the pools' books checked after every step (for lists of a
// hundred thousand slots, every few hundred steps).

#include <gtest/gtest.h>

#include <random>

#include "tests/support/list_driver.h"
#include "tests/support/storage_checks.h"

namespace {

class SEEDED_CHOICES : public CHOICES {
 public:
  explicit SEEDED_CHOICES(unsigned long long seed) : random_(seed) {}

  long long between(long long low, long long high) override {
    return std::uniform_int_distribution<long long>(low, high)(random_);
  }

 private:
  std::mt19937_64 random_;
};

struct RUN {
  unsigned long long seed;
  int steps;
  LIST_DRIVER::OPTIONS options;
};

void run(const RUN& run) {
  SCOPED_TRACE("seed " + std::to_string(run.seed));
  SEEDED_CHOICES choices(run.seed);
  LIST_DRIVER driver(choices, run.options);
  for (int step = 0; step < run.steps; ++step) {
    ASSERT_TRUE(driver.step()) << driver.fault();
  }
  // The run must reach what it is meant to exercise.
  EXPECT_GT(driver.adoptions(), run.steps / 200);
  EXPECT_GT(driver.growths(), run.steps / 1000);
  if (run.options.plan_failures) {
    EXPECT_GT(driver.planned_failures(), run.steps / 200);
  }
  ::testing::Test::RecordProperty("operations", std::to_string(driver.operations()));
  ::testing::Test::RecordProperty("planned_failures", std::to_string(driver.planned_failures()));
}

using ModelTest = StorageCheckedTest;

TEST_F(ModelTest, EveryOperationAgreesWithTheModel) {
  for (unsigned long long seed : {1ull, 2ull, 3ull, 4ull}) run({seed, 50000, {}});
}

TEST_F(ModelTest, AllocationFailuresLeaveListsSoundAndUsable) {
  LIST_DRIVER::OPTIONS options;
  options.plan_failures = true;
  for (unsigned long long seed : {11ull, 12ull, 13ull, 14ull}) run({seed, 50000, options});
}

// Lists past their second growth, indexed, with many copies of each tag: the
// index may answer any of a tag's positions. The run replaces lists rarely
// so that they grow long, and walks every slot every few hundred steps.
TEST_F(ModelTest, ListsPastTheirSecondGrowthAgreeWithTheModel) {
  SEEDED_CHOICES choices(20261212);
  LIST_DRIVER driver(choices, LIST_DRIVER::OPTIONS::large_lists());
  for (int step = 0; step < 60000; ++step) {
    ASSERT_TRUE(driver.step()) << driver.fault();
  }
  ASSERT_TRUE(driver.check_everything()) << driver.fault();
  EXPECT_GT(driver.longest_list(), 65536) << "a list must outgrow its first persistent block";
  EXPECT_GT(driver.growths(), 60);
  ::testing::Test::RecordProperty("operations", std::to_string(driver.operations()));
}

}  // namespace
