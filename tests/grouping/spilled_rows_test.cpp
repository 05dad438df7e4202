// The gene-group rows on their way to the table pass through .panrbh/grouping.rows: what stood
// there before is never read, the file goes when the stage ends, and a file that cannot be written
// leaves the table marked incomplete, with the failure said once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "grouping/reference_model.h"
#include "grouping/stage_harness.h"
#include "support/scratch.h"

namespace panrbh::testing {
namespace {

const ModelInput kSpillInput{{"A", "B", "C"},
                             {{{0, 1}, "A\tB\na1\tb1\na2\tb2\n"},
                              {{0, 2}, "A\tC\na1\tc1\n"},
                              {{1, 2}, "B\tC\nb1\tc1\nb3\tc3\n"}},
                             {">a1\n>a9\n", ">b1\n>b2\n>b3\n", ">c1\n>c3\n"}};

struct SpillCase {
  const char* name;
  std::function<void(const std::string&)> prepare;  // with the run folder
  std::string console;                              // empty: the table is whole
  std::vector<std::string> state;                   // .panrbh afterwards
};

const std::vector<SpillCase>& spill_cases() {
  static const std::vector<SpillCase> all = {
      {"a_leftover_of_a_killed_run_is_not_read",
       [](const std::string& run) {
         // Rows of another table, encoded as the stage spills them, and some noise after them.
         const char bytes[] = "\x03\x00\x01\x00\x01\x00\x02\x02\x01\x05";
         const std::string rows(bytes, sizeof bytes - 1);
         make_dir(run + "/.panrbh");
         write_file(run + "/.panrbh/grouping.rows", rows + std::string(100000, '\x7f'));
       },
       "",
       {}},
      {"the_file_cannot_be_made",
       [](const std::string& run) { make_dir(run + "/.panrbh/grouping.rows/inside"); },
       "writeTableErr: create .panrbh/grouping.rows: Is a directory\n",
       {"grouping.rows"}},
      {"the_disk_is_full",
       [](const std::string& run) {
         make_dir(run + "/.panrbh");
         ASSERT_EQ(::symlink("/dev/full", (run + "/.panrbh/grouping.rows").c_str()), 0);
       },
       "writeTableErr: write .panrbh/grouping.rows: No space left on device\n",
       {}},
  };
  return all;
}

class SpilledRows : public ::testing::TestWithParam<SpillCase> {};

TEST_P(SpilledRows, AreNeverTakenFromAnEarlierRunAndGoWhenTheStageEnds) {
  const SpillCase& c = GetParam();
  StageOutput got = run_grouping_stage(kSpillInput, false, c.prepare);
  ModelOutput want = run_reference_model(kSpillInput);
  EXPECT_EQ(got.console, c.console);
  EXPECT_EQ(got.state, c.state);
  // The pairing files get their final content either way.
  EXPECT_EQ(got.pairing, want.pairing);
  if (c.console.empty()) {
    EXPECT_FALSE(got.table_failed);
    EXPECT_EQ(got.table, want.table);
  } else {
    // No row follows the header of a table whose rows could not be spilled.
    EXPECT_TRUE(got.table_failed);
    EXPECT_EQ(got.table, "UID\tA\tB\tC\t\n");
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SpilledRows, ::testing::ValuesIn(spill_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace panrbh::testing
