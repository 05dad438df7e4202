#include "core/flat_index.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace panrbh {
namespace {

TEST(FlatStringMap, KeepsEveryKeyThroughGrowth) {
  FlatStringMap<int64_t> map;
  // The empty key, keys that differ only in length, and enough keys to grow many times.
  ASSERT_TRUE(map.insert("", -1).second);
  for (int i = 0; i < 5000; ++i) ASSERT_TRUE(map.insert("p" + std::to_string(i), i).second);
  ASSERT_TRUE(map.insert(std::string("p1\0", 3), 77).second);
  EXPECT_EQ(map.size(), 5002u);

  auto again = map.insert("p42", 1000);
  EXPECT_FALSE(again.second);
  EXPECT_EQ(*again.first, 42);  // the first value stays

  for (int i = 0; i < 5000; ++i) {
    const int64_t* v = map.find("p" + std::to_string(i));
    ASSERT_NE(v, nullptr) << i;
    EXPECT_EQ(*v, i);
  }
  EXPECT_EQ(*map.find(""), -1);
  EXPECT_EQ(*map.find(std::string("p1\0", 3)), 77);
  EXPECT_EQ(map.find("p5000"), nullptr);
  EXPECT_EQ(map.find("P1"), nullptr);

  // Every entry once, in the order added.
  std::vector<std::string> keys;
  map.for_each([&](std::string_view key, int64_t) { keys.emplace_back(key); });
  ASSERT_EQ(keys.size(), 5002u);
  EXPECT_EQ(keys[0], "");
  EXPECT_EQ(keys[4000], "p3999");
  EXPECT_EQ(keys[5001], std::string("p1\0", 3));
}

}  // namespace
}  // namespace panrbh
