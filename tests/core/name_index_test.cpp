// Names held by their hashes: found by their text, and those that repeat an earlier key's name
// named with that key.
#include "core/name_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace panrbh {
namespace {

TEST(NameIndex, FindsTheFirstKeyOfANameAndEveryRepeat) {
  // Keys 10 to 29; the name repeats every 7 keys for the keys from 20 on.
  std::vector<uint64_t> keys;
  for (uint64_t k = 29; k >= 10; --k) keys.push_back(k);  // any order
  auto name = [](uint64_t k) { return "n" + std::to_string(k < 20 ? k : 20 + (k - 20) % 7); };
  const NameIndex names(keys, name);
  EXPECT_EQ(names.find("n12"), 12u);
  EXPECT_EQ(names.find("n21"), 21u) << "the smallest of 21 and 28";
  EXPECT_EQ(names.find("n27"), std::nullopt);
  EXPECT_EQ(names.find("n9"), std::nullopt);
  EXPECT_EQ(names.find(""), std::nullopt);
  const std::vector<std::pair<uint64_t, uint64_t>> want = {{20, 27}, {21, 28}, {22, 29}};
  EXPECT_EQ(names.repeats(), want);
  EXPECT_TRUE(NameIndex({}, name).repeats().empty());
}

}  // namespace
}  // namespace panrbh
