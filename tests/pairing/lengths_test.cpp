#include "pairing/lengths.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/run_rig.h"

namespace panrbh {
namespace {

using testing::RunRig;
using Table = std::map<std::string, int64_t>;

Table sorted(const panrbh::LengthTable& lenmaps) {
  Table table;
  lenmaps.for_each([&](std::string_view id, int64_t n) { table.emplace(id, n); });
  return table;
}

struct LengthCase {
  const char* name;
  std::vector<std::string> files;  // strain files, in strain order
  Table expected;
};

class LengthCounting : public ::testing::TestWithParam<LengthCase> {};

TEST_P(LengthCounting, CountsResiduesPerProteinId) {
  const LengthCase& c = GetParam();
  RunRig h;
  for (size_t i = 0; i < c.files.size(); ++i) h.add_strain("S" + std::to_string(i), c.files[i]);
  std::optional<panrbh::LengthTable> lenmaps = length_stage(h.plan(), h.console());
  ASSERT_TRUE(lenmaps);
  EXPECT_EQ(sorted(*lenmaps), c.expected);
  EXPECT_EQ(h.out(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LengthCounting,
    ::testing::Values(
        // The same protein ID in two strain files sums: p2 gets 2 + 5.
        LengthCase{"TwoFilesShareTheKeySpace",
                   {">p1 kinase\nMKV\nLLA*\n>p2\nGG\n", ">p2 other\nGGGGG\n"},
                   {{"p1", 7}, {"p2", 7}}},
        LengthCase{
            "RepeatedIdInOneFileSums", {">p1\nMK\n>p2\nG\n>p1\nMKV\n"}, {{"p1", 5}, {"p2", 1}}},
        // CR is a line end, but blanks at the end of a sequence line and '*' are residues.
        LengthCase{"CrlfCountsLikeLf",
                   {">p1 kinase\r\nMKV\r\nLLA*\r\n>p2\r\nGG  \r\n"},
                   {{"p1", 7}, {"p2", 4}}},
        LengthCase{"LastLineWithoutLineFeed", {">p1\nMKV\nLL"}, {{"p1", 5}}},
        // A tab ends the ID as a blank does, as in the search tool's own IDs.
        LengthCase{"TabEndsTheId", {">p1\tkinase A\nMKV\n"}, {{"p1", 3}}},
        LengthCase{"BlankRightAfterMarkGivesEmptyId", {"> p1\nMKV\n"}, {{"", 3}}},
        LengthCase{"MarkAloneGivesEmptyId", {">\nMK\n"}, {{"", 2}}},
        // The first byte is dropped whatever it is.
        LengthCase{"OneLeadingBlankKeepsTheMark", {" >p1\nMK\n"}, {{">p1", 2}}},
        LengthCase{"TwoLeadingBlanksGiveEmptyId", {"  >p1\nMK\n"}, {{"", 2}}},
        LengthCase{"MarkInTheMiddleIsAHeader", {"AB>C\nMK\n"}, {{"B>C", 2}}},
        // The current ID starts empty in every file.
        LengthCase{"LinesBeforeFirstHeaderGoToEmptyId",
                   {">p1\nMK\n", "AAA\n>p2\nG\n"},
                   {{"p1", 2}, {"", 3}, {"p2", 1}}},
        LengthCase{"HeaderWithoutSequenceAddsNothing", {">p1\n>p2\nMK\n>p3\n"}, {{"p2", 2}}},
        LengthCase{"EmptyLinesAndEmptyFile", {"\n>p1\n\r\nMK\n\n", ""}, {{"p1", 2}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LengthStage, UnopenableFileEndsTheStageAfterOneMessage) {
  RunRig h;
  h.add_strain("A", ">a1\nMKV\n");
  h.add_entry("B.fasta");  // listed, but gone before the stage reads it
  h.add_strain("C", ">c1\nMK\n");
  EXPECT_FALSE(length_stage(h.plan(), h.console()));
  EXPECT_EQ(h.out(),
            "openfastafileErr: open " + h.input_dir() + "/B.fasta: No such file or directory\n");
  EXPECT_TRUE(h.console().failure_seen());
}

}  // namespace
}  // namespace panrbh
