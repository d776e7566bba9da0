// tests/version_test.cpp - the version header clients compile against.

#include "tag_list/version.h"

#include <string>

#include <gtest/gtest.h>

// Plain integers, so that clients can test them in the preprocessor.
#if TAG_LIST_VERSION_MAJOR < 1
#  error "tag_list/version.h: the major version is not a number of 1 or more"
#endif

namespace {

TEST(VersionTest, HeaderCarriesTheProjectVersion) {
  const std::string version = std::to_string(TAG_LIST_VERSION_MAJOR) + "." +
                              std::to_string(TAG_LIST_VERSION_MINOR) + "." +
                              std::to_string(TAG_LIST_VERSION_PATCH);
  EXPECT_EQ(version, TAG_LIST_PROJECT_VERSION);
}

}  // namespace
