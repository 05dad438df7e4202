/*
 * Checks the text of the pan-genome table byte by byte: the group labels, then headers and rows
 * written through a TableFile and read back. Each table test creates the file, writes the header
 * before any rows, and closes the table before looking at the file or the failure flags.
 */
#include "grouping/pg_table.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "run/console.h"
#include "support/scratch.h"

namespace panrbh {
namespace {

TEST(GroupLabel, CountThenCGThenAtLeastFourDigits) {
  // Four digits is the least width and not a limit: 7 is padded to 0007, while 12345 keeps all
  // five digits.
  EXPECT_EQ(group_label(3, 7), "3CG0007");
  EXPECT_EQ(group_label(12, 1), "12CG0001");
  EXPECT_EQ(group_label(2, 12345), "2CG12345");
  EXPECT_EQ(group_label(2, 10000), "2CG10000");
  EXPECT_EQ(group_label(0, 1), "0CG0001");
}

TEST(PGTable, HeaderAndRowsEndWithATabBeforeTheLf) {
  testing::ScratchDir dir;
  TableFile table;
  ASSERT_EQ(table.create(dir / "PG.tab.txt", nullptr), 0);
  writePGheader(table, {"A", "B", "C"});
  writePGrow(table, 3, 1, std::vector<std::string>{"a1", "b1", "c1"});
  writePGrow(table, 1, 5, std::vector<std::string>{"-", "x", "-"});
  // An empty cell is written as nothing between two tabs; it is not turned into a dash.
  writePGrow(table, 1, 6, std::vector<std::string>{"", "-", "-"});
  table.close();
  EXPECT_EQ(testing::read_file(dir / "PG.tab.txt"),
            "UID\tA\tB\tC\t\n"
            "3CG0001\ta1\tb1\tc1\t\n"
            "1CG0005\t-\tx\t-\t\n"
            "1CG0006\t\t-\t-\t\n");
}

TEST(PGTable, NoStrainGivesTheBareHeader) {
  testing::ScratchDir dir;
  TableFile table;
  ASSERT_EQ(table.create(dir / "t", nullptr), 0);
  writePGheader(table, {});
  table.close();
  EXPECT_EQ(testing::read_file(dir / "t"), "UID\t\n");
}

TEST(PGTable, AFailedWriteIsReportedOnceAndMarksTheRun) {
  testing::ScratchDir dir;
  std::string log = dir / "log";
  testing::write_file(log, "");
  int log_fd = open(log.c_str(), O_WRONLY | O_APPEND);
  // /dev/full fails every write with "No space left on device".
  Console console(log_fd, 2);
  TableFile table;
  ASSERT_EQ(table.create("/dev/full", &console), 0);
  writePGheader(table, {"A"});
  writePGrow(table, 1, 1, std::vector<std::string>{"a"});
  // Closing comes before the checks, so a write held back until then is counted too.
  table.close();
  close(log_fd);
  EXPECT_TRUE(table.write_failed());
  EXPECT_TRUE(console.failure_seen());
  std::string text = testing::read_file(log);
  EXPECT_EQ(text, "writeTableErr: write /dev/full: No space left on device\n");
}

}  // namespace
}  // namespace panrbh
