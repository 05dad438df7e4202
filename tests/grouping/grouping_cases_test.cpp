// Worked cases of the grouping stage: gene-group rows, their numbering and order, what the pairing
// files keep, and the singleton rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "grouping/reference_model.h"
#include "grouping/stage_harness.h"
#include "support/scratch.h"

namespace panrbh::testing {
namespace {

// One worked case, given unchanged to both the stage and the reference model. A key absent from
// pairing and a nullopt in fasta both stand for a file that does not exist. fasta needs one entry
// for each strain, because the harness and the model index it by strain.
struct Case {
  // Becomes the last part of the test's name, so it has to be unique and made only of letters,
  // digits and underscores.
  const char* name;
  std::vector<std::string> strains;
  // Keys are strain indexes (i, j) with i < j. The values are raw file bytes, so CR LF ends, blank
  // lines and a missing last line feed are part of what a case tests.
  std::map<std::pair<int, int>, std::string> pairing;
  std::vector<std::optional<std::string>> fasta;
  // Larger groups come first and singletons last. In a1_a2_a3_with_A_B_C, a1 has partners in both
  // B and C and gives 3CG0001. Its lines then leave A_B and A_C but not B_C, so b1 and c1 appear
  // again as 2CG0003, while a4 and b9, found in no group, become 1CG0001 and 1CG0002.
  std::string rows;                                          // the table after its header line
  // An empty map does not mean that no file is left; the comparison with the model covers the
  // files not listed here.
  std::map<std::pair<int, int>, std::string> final_pairing;  // checked files only
  std::string console;                                       // exact console output
};

// Every name is followed by a tab, the last one too, so an empty strain list still gives UID and a
// tab before the line feed.
std::string header(const std::vector<std::string>& strains) {
  std::string h = "UID\t";
  for (const auto& s : strains) h += s + "\t";
  return h + "\n";
}

const std::vector<Case>& cases() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const std::vector<Case> all = {
      {"no_strain", {}, {}, {}, "", {}, ""},
      {"one_strain_gives_singletons_only",
       {"A"},
       {},
       {">a1\n>a2\n"},
       "1CG0001\ta1\t\n1CG0002\ta2\t\n",
       {},
       ""},
      {"a1_a2_a3_with_A_B_C",
       {"A", "B", "C"},
       {{{0, 1}, "A\tB\na1\tb1\na3\tb3\n"},
        {{0, 2}, "A\tC\na2\tc2\na1\tc1\n"},
        {{1, 2}, "B\tC\nb1\tc1\n"}},
       {">a1\n>a2\n>a3\n>a4\n", ">b1\n>b3\n>b9\n", ">c1\n>c2\n"},
       "3CG0001\ta1\tb1\tc1\t\n"
       "2CG0001\ta3\tb3\t-\t\n"
       "2CG0002\ta2\t-\tc2\t\n"
       "2CG0003\t-\tb1\tc1\t\n"
       "1CG0001\ta4\t-\t-\t\n"
       "1CG0002\t-\tb9\t-\t\n",
       {{{0, 1}, "A\tB\n"}, {{0, 2}, "A\tC\n"}, {{1, 2}, "B\tC\n"}},
       ""},
      {"rows_follow_partner_1_and_number_across_combinations",
       {"A", "B", "C", "D"},
       {{{0, 1}, "A\tB\na5\tb5\na2\tb2\na1\tb1\n"},
        {{0, 2}, "A\tC\na1\tc1\na2\tc2\n"},
        {{0, 3}, "A\tD\na5\td5\n"},
        {{1, 2}, "B\tC\n"},
        {{1, 3}, "B\tD\n"},
        {{2, 3}, "C\tD\n"}},
       {"", "", "", ""},
       "3CG0001\ta2\tb2\tc2\t-\t\n"
       "3CG0002\ta1\tb1\tc1\t-\t\n"
       "3CG0003\ta5\tb5\t-\td5\t\n",
       {},
       ""},
      // A's rows come in three sizes, with C's between them in the table; B has no row at all.
      {"reference_strains_interleave_by_size",
       {"A", "B", "C", "D", "E"},
       {{{0, 1}, "A\tB\na1\tb1\na2\tb2\n"},
        {{0, 2}, "A\tC\na3\tc3\na1\tc1\n"},
        {{0, 3}, "A\tD\na1\td1\na4\td4\n"},
        {{0, 4}, "A\tE\na3\te3\na1\te1\n"},
        {{1, 2}, "B\tC\n"},
        {{1, 3}, "B\tD\n"},
        {{1, 4}, "B\tE\n"},
        {{2, 3}, "C\tD\nc1\td1\n"},
        {{2, 4}, "C\tE\nc2\te2\nc1\te1\n"},
        {{3, 4}, "D\tE\nd1\te1\n"}},
       {"", "", "", "", ""},
       "5CG0001\ta1\tb1\tc1\td1\te1\t\n"
       "3CG0001\ta3\t-\tc3\t-\te3\t\n"
       "3CG0002\t-\t-\tc1\td1\te1\t\n"
       "2CG0001\ta2\tb2\t-\t-\t-\t\n"
       "2CG0002\ta4\t-\t-\td4\t-\t\n"
       "2CG0003\t-\t-\tc2\t-\te2\t\n"
       "2CG0004\t-\t-\t-\td1\te1\t\n",
       {{{0, 1}, "A\tB\n"}, {{2, 4}, "C\tE\n"}, {{3, 4}, "D\tE\n"}},
       ""},
      {"missing_file_is_reported_once_and_skips_no_sibling",
       {"A", "B", "C", "D", "E"},
       {{{0, 1}, "A\tB\na1\tb1\na2\tb2\n"},
        {{0, 3}, "A\tD\na1\td1\n"},
        {{0, 4}, "A\tE\na3\te3\n"},
        {{1, 2}, "B\tC\n"},
        {{1, 3}, "B\tD\n"},
        {{1, 4}, "B\tE\n"},
        {{2, 3}, "C\tD\n"},
        {{2, 4}, "C\tE\n"},
        {{3, 4}, "D\tE\n"}},
       {"", "", "", "", ""},
       "3CG0001\ta1\tb1\t-\td1\t-\t\n"
       "2CG0001\ta2\tb2\t-\t-\t-\t\n"
       "2CG0002\ta3\t-\t-\t-\te3\t\n",
       {},
       "openfilter2Err: open filter2/A_C.out: No such file or directory\n"},
      {"pairing_files_come_back_trimmed_and_without_grouped_proteins",
       {"A", "B"},
       {{{0, 1}, "A\tB\r\n\r\njunk\r\na1\tb1\tx\r\na1\tb7\r\n\na1\r\n\ta0\r\nlast"}},
       {">a1 x\r\n>junk\r\n>last\r\n", ">b1\r\n>b7\r\n"},
       "2CG0001\ta1\tb1\t\n"
       "2CG0002\t\ta0\t\n"
       "1CG0001\tjunk\t-\t\n"
       "1CG0002\tlast\t-\t\n"
       "1CG0003\t-\tb7\t\n",
       {{{0, 1}, "A\tB\njunk\nlast\n"}},
       ""},
      {"header_alone_and_empty_file",
       {"A", "B", "C"},
       {{{0, 1}, "A\tB\n"}, {{0, 2}, ""}, {{1, 2}, "B\tC"}},
       {">a1\n", "", "no header here\n"},
       "1CG0001\ta1\t-\t-\t\n",
       {{{0, 1}, "A\tB\n"}, {{0, 2}, ""}, {{1, 2}, "B\tC\n"}},
       ""},
      {"singletons_number_across_files_in_header_order",
       {"A", "A1", "A10"},
       {{{0, 1}, "A\tA1\nx1\ty1\n"}, {{0, 2}, "A\tA10\n"}, {{1, 2}, "A1\tA10\n"}},
       {">x1\n>a2 two\nMKV\n>a3\n", ">y1\n>dup\n>dup\n>x1\n", "seq>z\n> blank\n"},
       "2CG0001\tx1\ty1\t-\t\n"
       "1CG0001\ta2\t-\t-\t\n"
       "1CG0002\ta3\t-\t-\t\n"
       "1CG0003\t-\tdup\t-\t\n"
       "1CG0004\t-\tdup\t-\t\n"
       "1CG0005\t-\t-\teq>z\t\n"
       "1CG0006\t-\t-\t\t\n",
       {},
       ""},
      {"unreadable_strain_file_keeps_the_numbering",
       {"A", "B", "C"},
       {{{0, 1}, "A\tB\n"}, {{0, 2}, "A\tC\n"}, {{1, 2}, "B\tC\n"}},
       {">a1\n", std::nullopt, ">c1\n"},
       "1CG0001\ta1\t-\t-\t\n"
       "1CG0002\t-\t-\tc1\t\n",
       {},
       "openseqfileErr: open "},
  };
  return all;
}

class GroupingCase : public ::testing::TestWithParam<Case> {};

TEST_P(GroupingCase, GivesTheExpectedTableAndPairingFiles) {
  const Case& c = GetParam();
  ModelInput in{c.strains, c.pairing, c.fasta};
  // The rows spilled on the way are read back a few bytes at a time too: numbers and rows then
  // span the blocks.
  for (size_t read_block : {0, 1, 3}) {
    SCOPED_TRACE("read block " + std::to_string(read_block));
    // The harness writes the input files anew on each pass, so pairing files trimmed by one pass
    // are not the input of the next. The false leaves out the finishing stage.
    StageOutput got = run_grouping_stage(in, false, {}, read_block);
    EXPECT_EQ(got.table, header(c.strains) + c.rows);
    // at() throws when a listed file is gone, so its loss fails the test and is not taken for an
    // empty file.
    for (const auto& [key, bytes] : c.final_pairing) EXPECT_EQ(got.pairing.at(key), bytes);
    // The harness collects only files that exist, so the sizes also differ if the stage creates a
    // file for a missing pair or loses one.
    EXPECT_EQ(got.pairing.size(), c.pairing.size()) << "a missing pairing file stays missing";
    // For this message only the start is compared; the text after "open " is not fixed by the
    // case.
    if (c.console.starts_with("openseqfileErr")) {
      EXPECT_TRUE(got.console.starts_with(c.console)) << got.console;
    } else {
      EXPECT_EQ(got.console, c.console);
    }
    EXPECT_FALSE(got.table_failed);
    EXPECT_TRUE(got.state.empty()) << "the spilled rows are removed";
    // The oracle agrees on every worked case.
    ModelOutput want = run_reference_model(in);
    // If this check passes while the one against c.rows fails, stage and model agree with each
    // other, and the case's handwritten text is the first place to look.
    EXPECT_EQ(want.table, got.table);
    EXPECT_EQ(want.pairing, got.pairing);
  }
}

// The name function puts the case's own name in the test name, where gtest would otherwise use its
// index.
INSTANTIATE_TEST_SUITE_P(Worked, GroupingCase, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace panrbh::testing
