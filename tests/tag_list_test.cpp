#include "tag_list/tag_list.h"

#include <gtest/gtest.h>

TEST(Smoke, AddFind) {
  TAG_LIST list;
  EXPECT_EQ(list.add(7), 0);
  EXPECT_EQ(list.find(7), 0);
}
