// tests/support/storage_checks.h - the fixture every storage-touching test
// derives from.
//
// Each test starts with an empty storage-manager call log and no planned
// allocation failure, and must end with no persistent block and no kernel
// block live: a list that released its array by the wrong rule, or not at
// all, fails the test that did it rather than a later one.
#pragma once

#include <gtest/gtest.h>

#include "platform/kernel/zq_control.h"
#include "platform/storage_manager/sm_control.h"

class StorageCheckedTest : public ::testing::Test {
 protected:
  // These tests read the call log: they ask for recording.
  void SetUp() override {
    sm_control::reset();
    sm_control::set_recording(true);
  }

  void TearDown() override {
    sm_control::reset();
    sm_control::set_recording(false);
    EXPECT_EQ(sm_control::live_persistent_blocks(), 0)
        << "persistent blocks are still live at the end of the test";
    EXPECT_EQ(ZQ_MEMORY_live_blocks(), 0) << "kernel blocks are still live at the end of the test";
  }
};
