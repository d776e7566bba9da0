// The storage manager's address map against std::unordered_map: seeded
// random inserts, erases (of present and absent keys) and finds.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <unordered_map>

#include "platform/storage_manager/address_map.h"

namespace {

using sm_internal::ADDRESS_MAP;

using MODEL = std::unordered_map<std::uintptr_t, std::uint64_t>;

// After each step every key of the pool answers as the model does.
void expect_same(const ADDRESS_MAP& map, const MODEL& model, std::uintptr_t pages,
                 std::uintptr_t stride) {
  ASSERT_EQ(map.size(), model.size());
  for (std::uintptr_t page = 1; page <= pages; ++page) {
    const std::uintptr_t key = page * stride;
    const auto* entry = map.find(key);
    const auto it = model.find(key);
    ASSERT_EQ(entry != nullptr, it != model.end()) << "key " << key;
    if (entry != nullptr) {
      ASSERT_EQ(entry->value, it->second) << "key " << key;
    }
  }
}

// Keys are drawn from a small pool, so runs of neighbouring slots form,
// wrap around the table's end and are cut by erases. Strides of a small
// persistent block, a page and a chunk: the keys the map holds.
TEST(AddressMap, MatchesAModelOverRandomInsertsErasesAndFinds) {
  for (const std::uintptr_t stride :
       {std::uintptr_t{16}, std::uintptr_t{4096}, std::uintptr_t{65536}}) {
    for (const std::uintptr_t pages : {std::uintptr_t{12}, std::uintptr_t{300}}) {
      SCOPED_TRACE(testing::Message() << "stride " << stride << ", " << pages << " keys");
      std::mt19937_64 random(stride ^ pages);
      ADDRESS_MAP map;
      MODEL model;
      for (int step = 0; step < 4000; ++step) {
        const std::uintptr_t key = (random() % pages + 1) * stride;
        if (random() % 3 != 0 && model.count(key) == 0) {
          ASSERT_TRUE(map.insert(key, random()));
          model[key] = map.find(key)->value;
        } else {
          ASSERT_EQ(map.erase(key), model.erase(key) == 1) << "erase of key " << key;
        }
        if (step % 16 == 0) expect_same(map, model, pages, stride);
      }
      expect_same(map, model, pages, stride);
      map.release();
    }
  }
}

TEST(AddressMap, AnEmptyOrReleasedMapFindsAndErasesNothing) {
  ADDRESS_MAP map;
  EXPECT_EQ(map.find(4096), nullptr);
  EXPECT_FALSE(map.erase(4096));
  ASSERT_TRUE(map.insert(4096, 1));
  EXPECT_FALSE(map.erase(8192)) << "an absent key, in a map with entries";
  map.release();
  EXPECT_EQ(map.find(4096), nullptr);
  EXPECT_FALSE(map.erase(4096));
}

}  // namespace
