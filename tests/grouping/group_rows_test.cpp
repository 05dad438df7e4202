// The rows of many strains on their way through the scratch file: partner strains far from the
// one before them, and segments of every reference strain, most of them empty.
#include "grouping/group_rows.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/messages.h"
#include "core/writer.h"
#include "platform/file.h"
#include "support/scratch.h"

namespace panrbh {
namespace {

TEST(GroupRowsOfManyStrains, KeepPartnerStrainsAtAnyDistance) {
  testing::ScratchDir dir;
  platform::OutputFile log;
  if (!log.create(dir / "log").ok()) throw std::runtime_error("no log");
  Console console(log, log);
  // 600 strains: reference strain 0 pairs y with strains 254, 509 (a step of 255) and 599, and
  // x with strain 1; strain 300 pairs w with strain 599 (a step of 299).
  const uint32_t n = 600;
  IdTable ids;
  const uint32_t y = ids.intern("y"), x = ids.intern("x"), w = ids.intern("w");
  const uint32_t p254 = ids.intern("p254"), p509 = ids.intern("p509"), p599 = ids.intern("p599");
  const uint32_t p1 = ids.intern("p1"), q599 = ids.intern("q599");
  for (size_t read_block : {size_t{0}, size_t{1}, size_t{5}}) {
    SCOPED_TRACE("read block " + std::to_string(read_block));
    GroupRows rows(dir / "rows", read_block);
    ASSERT_TRUE(rows.start().ok());
    for (uint32_t r = 0; r < n; ++r) {
      std::vector<PairLine> pairs;
      if (r == 0) pairs = {{x, 1, p1, 2}, {y, 254, p254, 3}, {y, 509, p509, 2}, {y, 599, p599, 2}};
      if (r == 300) pairs = {{w, 599, q599, 2}};
      ASSERT_TRUE(rows.add_reference_strain(r, pairs, ids.size()).ok());
    }
    BufferedWriter table(console, kTagWriteTable);
    ASSERT_TRUE(table.create(dir / "table").ok());
    ASSERT_TRUE(rows.write(table, ids, n).ok());
    table.close();
    auto row = [&](const char* label, std::vector<std::pair<uint32_t, const char*>> cells) {
      std::vector<std::string> line(n, "-");
      for (const auto& [strain, id] : cells) line[strain] = id;
      std::string text = std::string(label) + "\t";
      for (const std::string& cell : line) text += cell + "\t";
      return text + "\n";
    };
    EXPECT_EQ(testing::read_file(dir / "table"),
              row("4CG0001", {{0, "y"}, {254, "p254"}, {509, "p509"}, {599, "p599"}}) +
                  row("2CG0001", {{0, "x"}, {1, "p1"}}) +
                  row("2CG0002", {{300, "w"}, {599, "q599"}}));
  }
  EXPECT_FALSE(testing::exists(dir / "rows")) << "removed with the rows";
}

}  // namespace
}  // namespace panrbh
