// tests/windows_platform_test.cpp - what differs between Windows and Linux:
// the debug channel and the width of long.

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "platform/storage_manager/sm_control.h"
#include "tag_list/tag_list.h"
#include "tests/support/debug_output.h"
#include "tests/support/library_pools.h"

namespace {

class DebugChannel : public ::testing::Test {
 protected:
  void TearDown() override {
    sm_control::reset();
    sm_control::set_recording(false);  // POOLS_HELD_EMPTY switched it on
  }
};

TEST_F(DebugChannel, MissingHeaderIsReportedOncePerStore) {
  POOLS_HELD_EMPTY drained;
  ASSERT_TRUE(drained.drained());
  sm_control::fail_area_alloc(1, sm_control::Failure::from_then_on);

  TAG_LIST list;
  begin_debug_capture();
  const int first = list.add(4);
  const int second = list.add_no_check(5);
  const std::string output = end_debug_capture();

  EXPECT_EQ(first, -2);
  EXPECT_EQ(second, -2);
  EXPECT_EQ(output, std::string(kNoHeaderMessage) + "\n" + kNoHeaderMessage + "\n");
  EXPECT_EQ(list.count(), 0);
}

TEST(PlatformFacts, HandleIsOnePointerWide) {
  EXPECT_EQ(sizeof(TAG_LIST), 8u);
#if defined(_WIN32)
  // 64-bit Windows keeps long at 32 bits; the long overloads of operator[]
  // must not assume otherwise.
  EXPECT_EQ(sizeof(long), 4u);
#else
  EXPECT_EQ(sizeof(long), 8u);
#endif
}

// None of these indexes names a slot of a three-slot list, whichever width
// long has; a miss returns 0 and leaves the cursor where it was.
TEST(PlatformFacts, LongIndexesOutOfRangeLeaveTheCursor) {
  TAG_LIST list;
  for (int tag : {10, 20, 30}) ASSERT_GE(list.add(tag), 0);

  const unsigned long unsigned_misses[] = {
      3,            // one past the last slot
      4294967295U,  // ULONG_MAX on Windows; -1 if narrowed to int
      ULONG_MAX,    // -1 if narrowed to long
      // 2^32 on 64-bit long: slot 0 if narrowed to 32 bits. On Windows it
      // wraps to 0, a valid index, so it is left out there.
      sizeof(unsigned long) > 4 ? static_cast<unsigned long>(UINT_MAX) + 1 : 3,
  };
  const long signed_misses[] = {3, -1, LONG_MIN, LONG_MAX};

  EXPECT_EQ(list[1L], 20);  // the cursor now stands at 1
  for (unsigned long i : unsigned_misses) EXPECT_EQ(list[i], 0) << "index " << i;
  for (long i : signed_misses) EXPECT_EQ(list[i], 0) << "index " << i;
  EXPECT_EQ(list.next(), 30);
}

}  // namespace
