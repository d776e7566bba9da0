// tests/fuzz/fuzz_bytes_test.cpp - how FUZZ_BYTES turns bytes into choices.
//
// The committed corpus means what it means only under this mapping: these
// cases pin it, so that a change to it is a decision, not an accident.

#include "tests/fuzz/fuzz_bytes.h"

#include <climits>
#include <cstdint>

#include <gtest/gtest.h>

namespace {

TEST(FuzzBytesTest, TakesFromTheEndAsFewBytesAsTheRangeNeeds) {
  const std::uint8_t bytes[] = {0x01, 0x02, 0x03, 0x04};
  FUZZ_BYTES data(bytes, sizeof bytes);
  EXPECT_EQ(data.take_in_range(7, 7), 7) << "a single value takes no byte";
  EXPECT_EQ(data.remaining(), 4u);
  EXPECT_FALSE(data.take_bool()) << "0x04: lowest bit clear";
  EXPECT_EQ(data.take_in_range(0, 255), 0x03) << "256 values: one byte";
  // 1,001 values need two bytes, the later one first: 0x0201 = 513.
  EXPECT_EQ(data.take_in_range(-500, 500), -500 + 513);
  EXPECT_EQ(data.remaining(), 0u);
}

TEST(FuzzBytesTest, ReducesByRemainder) {
  const std::uint8_t bytes[] = {0xff, 0x2a};
  FUZZ_BYTES data(bytes, sizeof bytes);
  EXPECT_EQ(data.take_in_range(0, 9), 42 % 10);
  EXPECT_EQ(data.take_in_range(-2, 2), -2 + 255 % 5);
}

TEST(FuzzBytesTest, AnExhaustedInputGivesTheLowEnd) {
  const std::uint8_t bytes[] = {0x05};
  FUZZ_BYTES data(bytes, sizeof bytes);
  EXPECT_EQ(data.take_in_range(0, 1000), 5) << "one byte left, though two would be taken";
  EXPECT_EQ(data.take_in_range(-3, 1000), -3);
  EXPECT_FALSE(data.take_bool());
  EXPECT_EQ(data.remaining(), 0u);
}

TEST(FuzzBytesTest, TheWholeRangeOfLongLong) {
  const std::uint8_t bytes[] = {0x11, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
  FUZZ_BYTES data(bytes, sizeof bytes);
  // Eight bytes at most; all ones is the top of the range, with no remainder.
  EXPECT_EQ(data.take_in_range(LLONG_MIN, LLONG_MAX), LLONG_MAX);
  EXPECT_EQ(data.remaining(), 1u);
  EXPECT_EQ(data.take_in_range(LLONG_MIN, LLONG_MIN + 255), LLONG_MIN + 0x11);
}

}  // namespace
