#include "core/fields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace panrbh {
namespace {

TEST(TabFields, SplitsAtEveryTab) {
  struct Case {
    std::string line;
    std::vector<std::string> fields;
  };
  const std::vector<Case> cases = {
      {"", {""}},
      {"a", {"a"}},
      {"a\tb", {"a", "b"}},
      // The tab that ends every field of a table line leaves an empty last field.
      {"a\tb\t", {"a", "b", ""}},
      {"\t", {"", ""}},
      {"a\t\tb", {"a", "", "b"}},
      // Line ends are no separators: they stay in the last field.
      {"q\ts\r\n", {"q", "s\r\n"}},
  };
  std::vector<std::string_view> got;
  for (const Case& c : cases) {
    split_tabs(c.line, got);
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.end()), c.fields) << c.line;
  }
}

TEST(TabFields, StopsAfterTheLastField) {
  TabFields fields("q\ts\t90");
  std::string_view f;
  ASSERT_TRUE(fields.next(f));
  ASSERT_TRUE(fields.next(f));
  ASSERT_TRUE(fields.next(f));
  EXPECT_EQ(f, "90");
  EXPECT_FALSE(fields.next(f));
  EXPECT_EQ(f, "90");  // untouched once every field is taken
}

}  // namespace
}  // namespace panrbh
