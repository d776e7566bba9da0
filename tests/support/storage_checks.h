// tests/support/storage_checks.h - the fixture every storage-touching test
// derives from.
//
// Each test starts with the storage manager's calls recorded into an empty
// log, no planned allocation failure and its storage books opened
// (storage_books.h), and must end with the books balanced and no persistent
// or kernel block live: a list that released its storage by the wrong rule,
// or not at all, fails the test that did it rather than a later one.
#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "platform/kernel/zq_control.h"
#include "platform/storage_manager/sm_control.h"
#include "tests/support/storage_books.h"

class StorageCheckedTest : public ::testing::Test {
 protected:
  // These tests read the call log: they ask for recording.
  void SetUp() override {
    sm_control::reset();
    sm_control::set_recording(true);
    books_.emplace();
  }

  void TearDown() override {
    sm_control::reset();
    sm_control::set_recording(false);
    EXPECT_EQ(books_->fault(), "") << "at the end of the test";
    EXPECT_EQ(sm_control::live_persistent_blocks(), 0)
        << "persistent blocks are still live at the end of the test";
    EXPECT_EQ(ZQ_MEMORY_live_blocks(), 0) << "kernel blocks are still live at the end of the test";
  }

  // Opened when the test began.
  const STORAGE_BOOKS& books() const { return *books_; }

 private:
  std::optional<STORAGE_BOOKS> books_;
};
