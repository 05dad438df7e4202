/*
 * Checks the group table in both directions. Labels, headers and rows go through a BufferedWriter
 * and are compared with the exact bytes of the file, while hand-written tables are read back with
 * read_pan_table and rows_per_count. Tests that write follow one order: create the file, write the
 * header, write the rows, close, then read the file. Their writer reports to a LoggedConsole, so
 * what a failed write says can be compared as text too.
 */
#include "core/pg_table.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/messages.h"
#include "core/writer.h"
#include "platform/file.h"
#include "support/clade_table.h"
#include "support/scratch.h"

namespace panrbh {
namespace {

// Only the number after CG is padded, and it is never cut: 7 becomes 0007, while 12345 keeps its
// five digits.
TEST(GroupLabel, CountThenCGThenAtLeastFourDigits) {
  EXPECT_EQ(group_label(3, 7), "3CG0007");
  EXPECT_EQ(group_label(12, 1), "12CG0001");
  EXPECT_EQ(group_label(2, 12345), "2CG12345");
  EXPECT_EQ(group_label(2, 10000), "2CG10000");
  EXPECT_EQ(group_label(0, 1), "0CG0001");
}

// A console whose standard output and error both go to one file of the scratch folder.
struct LoggedConsole {
  // A constructor cannot hold a gtest ASSERT, so a log that cannot be created ends the test by an
  // exception.
  explicit LoggedConsole(const std::string& path) {
    if (!file.create(path).ok()) throw std::runtime_error("cannot create " + path);
  }
  // Must stay declared before console: members are initialised in this order, and console is built
  // from file.
  platform::OutputFile file;
  Console console{file, file};
};

TEST(PGTable, HeaderAndRowsEndWithATabBeforeTheLf) {
  testing::ScratchDir dir;
  LoggedConsole log(dir / "log");
  BufferedWriter table(log.console, kTagWriteTable);
  ASSERT_TRUE(table.create(dir / "PG.tab.txt").ok());
  writePGheader(table, {"A", "B", "C"});
  // The header reaches the file at once; rows when the writer is flushed.
  EXPECT_EQ(testing::read_file(dir / "PG.tab.txt"), "UID\tA\tB\tC\t\n");
  writePGrow(table, 3, 1, std::vector<std::string>{"a1", "b1", "c1"});
  writePGrow(table, 1, 5, std::vector<std::string>{"-", "x", "-"});
  // An empty id is written as an empty cell, not turned into "-".
  writePGrow(table, 1, 6, std::vector<std::string>{"", "-", "-"});
  // Rows may still be in the buffer, so the file is compared only after closing.
  table.close();
  EXPECT_EQ(testing::read_file(dir / "PG.tab.txt"),
            "UID\tA\tB\tC\t\n"
            "3CG0001\ta1\tb1\tc1\t\n"
            "1CG0005\t-\tx\t-\t\n"
            "1CG0006\t\t-\t-\t\n");
  EXPECT_FALSE(table.failed());
}

TEST(PGTable, NoStrainGivesTheBareHeader) {
  testing::ScratchDir dir;
  LoggedConsole log(dir / "log");
  BufferedWriter table(log.console, kTagWriteTable);
  ASSERT_TRUE(table.create(dir / "t").ok());
  writePGheader(table, {});
  table.close();
  EXPECT_EQ(testing::read_file(dir / "t"), "UID\t\n");
}

TEST(PGTable, ReadsHeaderRowsAndAbsentCells) {
  testing::ScratchDir dir;
  // Seven lines give five rows, as the blank one is skipped. The cell "extra" lies beyond the
  // three strains and is dropped; the last row has one cell, and its other strains count as
  // absent.
  testing::write_file(dir / "PG.txt",
                      "UID\tA\tB\tC\t\n"
                      "3CG0001\ta1\tb1\tc1\t\r\n"
                      "\n"
                      "2CG0001\ta2\t-\tc2\t\n"
                      "1CG0001\t-\t\tb3\t\n"  // an empty cell is absent too
                      "1CG0002\ta4\t-\t-\textra\t\n"
                      "0CG0001\t-\n");
  PanTable t;
  ASSERT_TRUE(read_pan_table(dir / "PG.txt", t).ok());
  EXPECT_EQ(t.strains, (std::vector<std::string>{"A", "B", "C"}));
  ASSERT_EQ(t.size(), 5u);
  EXPECT_EQ(t[0].label(), "3CG0001");
  EXPECT_EQ(testing::row_ids(t[0], 3), (std::vector<std::string>{"a1", "b1", "c1"}));
  EXPECT_EQ(testing::row_ids(t[1], 3), (std::vector<std::string>{"a2", "", "c2"}));
  EXPECT_EQ(testing::row_ids(t[2], 3), (std::vector<std::string>{"", "", "b3"}));
  EXPECT_EQ(testing::row_ids(t[3], 3), (std::vector<std::string>{"a4", "", ""}));
  EXPECT_EQ(testing::row_ids(t[4], 3), (std::vector<std::string>{"", "", ""}));
  EXPECT_EQ(t[1].isolates(), 2);
  EXPECT_EQ(t[4].isolates(), 0);
  // Members in strain order, and each strain's looked up.
  ASSERT_EQ(t[1].members(), 2u);
  // Members are numbered without the gaps: this row holds a2 and c2, so member 1 belongs to strain
  // 2. id() takes the member's number, id_of() the strain's.
  EXPECT_EQ(t[1].strain(1), 2u);
  EXPECT_EQ(t[1].id(1), "c2");
  EXPECT_EQ(t[1].id_of(2), "c2");
  EXPECT_EQ(t[1].id_of(1), "");
  EXPECT_FALSE(t[1].present(1));
  EXPECT_TRUE(t[2].present(2));

  EXPECT_NE(read_pan_table(dir / "missing.txt", t).text().find("missing.txt: No such file"),
            std::string::npos);
}

TEST(PGTable, RowsPerCountPartOfTheirLabel) {
  testing::ScratchDir dir;
  // The count part is the text before the first "CG", or the whole label.
  testing::write_file(dir / "PG.txt",
                      "\n"
                      "UID\tA\tB\t\n"
                      "2CG0001\ta1\tb1\t\n"
                      "12CG0001\ta2\tb2\t\n"
                      "\n"
                      "2CG0002\ta3\t-\t\n"
                      "G7\t-\tb4\t\n"
                      "1CGCG\ta5\t-\t\n");
  // The header is not counted even after a blank line. "1CGCG" is cut at its first CG and counts
  // under "1"; "G7" has none and counts whole.
  EXPECT_EQ(rows_per_count(dir / "PG.txt"),
            (std::map<std::string, int64_t>{{"2", 2}, {"12", 1}, {"G7", 1}, {"1", 1}}));
  // A missing file gives an empty map, not an error.
  EXPECT_TRUE(rows_per_count(dir / "missing.txt").empty());
  EXPECT_EQ(count_part("3CG0007"), "3");
  EXPECT_EQ(count_part("0CG0001"), "0");
  EXPECT_EQ(count_part("label"), "label");
  EXPECT_EQ(count_part(""), "");
}

TEST(PGTable, AFailedWriteIsReportedOnceAndMarksTheRun) {
  testing::ScratchDir dir;
  LoggedConsole log(dir / "log");
  BufferedWriter table(log.console, kTagWriteTable);
  // /dev/full fails every write with "No space left on device".
  ASSERT_TRUE(table.create("/dev/full").ok());
  writePGheader(table, {"A"});
  writePGrow(table, 1, 1, std::vector<std::string>{"a"});
  table.close();
  EXPECT_TRUE(table.failed());
  EXPECT_TRUE(log.console.failure_seen());
  // The header, a row and the close all follow the open, yet the log must hold exactly one line.
  EXPECT_EQ(testing::read_file(dir / "log"),
            "writeTableErr: write /dev/full: No space left on device\n");
}

}  // namespace
}  // namespace panrbh
