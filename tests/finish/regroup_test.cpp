// The regrouped table: header by position, rows dropped when they reuse a protein of another
// count, recounted labels and fresh numbers per count.
#include "finish/regroup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fs.h"
#include "support/run_rig.h"

namespace panrbh::testing {
namespace {

struct Regrouped {
  std::string table;  // PG_30_50.txt, or "<none>"
  std::string console;
};

// Runs regroupPG in a fresh run folder; prepare(run folder, staging folder) puts PG.tab.txt (or
// whatever the case needs) in place.
template <typename Prepare>
Regrouped regroup_in_scratch(Prepare prepare) {
  Options options = rig_options("");
  options.identity_text = "30";
  options.coverage_text = "50";
  RunRig rig(options);
  // The tables are made in the staging folder, and moved into the run folder by the run.
  const std::string staging = rig.run_dir() + "/" + rig.plan().staging_dir;
  make_dir(staging);
  prepare(rig.run_dir(), staging);
  regroupPG(rig.plan(), rig.console());
  Regrouped out;
  std::string path = staging + "/PG_30_50.txt";
  bool is_file = platform::entry_kind(path) == platform::EntryKind::Regular;
  out.table = is_file ? read_file(path) : "<none>";
  out.console = rig.out();
  return out;
}

struct Case {
  const char* name;
  std::string input;
  std::string output;
};

const std::string kHead = "UID\tA\tB\tC\t\n";

const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"header_only", kHead, kHead},
      {"empty_table", "", ""},
      {"smaller_row_reusing_a_protein_is_dropped",
       kHead + "3CG0001\ta1\tb1\tc1\t\n2CG0001\ta1\t-\td1\t\n", kHead + "3CG0001\ta1\tb1\tc1\t\n"},
      {"rows_of_one_size_sharing_a_protein_stay",
       kHead + "2CG0001\ta1\tb1\t-\t\n2CG0002\ta1\t-\tc1\t\n",
       kHead + "2CG0001\ta1\tb1\t-\t\n2CG0002\ta1\t-\tc1\t\n"},
      {"a_dropped_row_records_nothing",
       kHead + "3CG0001\ta1\tb1\tc1\t\n2CG0001\ta1\td1\t-\t\n2CG0002\td1\te1\t-\t\n",
       kHead + "3CG0001\ta1\tb1\tc1\t\n2CG0001\td1\te1\t-\t\n"},
      {"gaps_close",
       kHead + "3CG0001\tx\ty\tz\t\n2CG0001\ta\tb\t-\t\n2CG0002\tx\t-\tq\t\n2CG0003\tc\td\t-\t\n",
       kHead + "3CG0001\tx\ty\tz\t\n2CG0001\ta\tb\t-\t\n2CG0002\tc\td\t-\t\n"},
      {"count_is_the_filled_cells_and_numbers_run_per_count",
       kHead +
           "2CG0007\ta1\t-\tc1\t\n3CG0001\ta2\t-\t-\t\n5CG0001\t-\t-\t-\t\n2CG0008\tb\tc\t-\t\n",
       kHead + "2CG0001\ta1\t-\tc1\t\n1CG0001\ta2\t-\t-\t\n0CG0001\t-\t-\t-\t\n"
               "2CG0002\tb\tc\t-\t\n"},
      {"count_part_is_compared_as_read",
       kHead + "3CGx\ta1\tb1\t-\t\n3CG0002\ta1\t-\t-\t\n03CG0001\ta1\t-\t-\t\nnolabel\ta1\t\n",
       kHead + "2CG0001\ta1\tb1\t-\t\n1CG0001\ta1\t-\t-\t\n"},
      {"header_is_the_first_read_whatever_it_holds", "2CG0001\ta\tb\t\n2CG0002\ta\tc\t\n",
       "2CG0001\ta\tb\t\n2CG0001\ta\tc\t\n"},
      {"a_lone_line_feed_is_passed_over_but_counted", "\n" + kHead + "1CG0001\ta\t-\t-\t\n",
       "3CG0001\tA\tB\tC\t\n1CG0001\ta\t-\t-\t\n"},
      // A line of CR LF alone passes the raw test: it is a row without cells.
      {"crlf_and_no_final_line_feed", kHead + "\r\n2CG0001\ta\tb\t-\t\r\n2CG0002\tc\t-\td\t",
       kHead + "0CG0001\t\n2CG0001\ta\tb\t-\t\n2CG0002\tc\t-\td\t\n"},
      {"empty_cells_write_nothing", kHead + "1CG0001\t\ta\t\t\n", kHead + "1CG0001\ta\t\n"},
  };
  return all;
}

class RegroupCase : public ::testing::TestWithParam<Case> {};

TEST_P(RegroupCase, WritesTheExpectedTable) {
  const Case& c = GetParam();
  Regrouped got = regroup_in_scratch([&](const std::string&, const std::string& staging) {
    write_file(staging + "/PG.tab.txt", c.input);
  });
  EXPECT_EQ(got.table, c.output);
  EXPECT_EQ(got.console, "");
}

INSTANTIATE_TEST_SUITE_P(Worked, RegroupCase, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Regroup, MissingTableIsReportedAndLeavesTheRegroupedTableEmpty) {
  Regrouped got = regroup_in_scratch([](const std::string&, const std::string&) {});
  EXPECT_EQ(got.table, "");
  EXPECT_EQ(got.console, "openPGfileErr: open ./PG.tab.txt: No such file or directory\n");
}

TEST(Regroup, RegroupedTableThatCannotBeCreatedIsReported) {
  // Its own name is taken by a folder.
  Regrouped got = regroup_in_scratch([](const std::string& run, const std::string& staging) {
    write_file(staging + "/PG.tab.txt", kHead);
    make_dir(run + "/PG_30_50.txt");
  });
  EXPECT_EQ(got.table, "<none>");
  EXPECT_EQ(got.console, "createPG2fileErr: create ./PG_30_50.txt: Is a directory\n");
}

}  // namespace
}  // namespace panrbh::testing
