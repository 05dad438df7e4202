// A pairing file whose final content cannot be put in place stays as it was.
#include <gtest/gtest.h>

#include <cstdio>

#include "grouping/stage_harness.h"
#include "support/scratch.h"

namespace panrbh::testing {
namespace {

const ModelInput kInput{
    {"A", "B", "C"},
    {{{0, 1}, "A\tB\r\na1\tb1\r\n"}, {{0, 2}, "A\tC\na1\tc1\n"}, {{1, 2}, "B\tC\nb1\tc1\n"}},
    {">a1\n", ">b1\n", ">c1\n"}};

TEST(PairingRewrite, FailedReplacementLeavesTheOldFileIntact) {
  // A folder where the replacement would be written makes its creation fail, even for root.
  StageOutput got = run_grouping_stage(
      kInput, false, [](const std::string& dir) { make_dir(dir + "/filter2/A_B.out.partial"); });
  EXPECT_EQ(got.pairing.at({0, 1}), "A\tB\r\na1\tb1\r\n");
  EXPECT_EQ(got.pairing.at({0, 2}), "A\tC\n");
  EXPECT_EQ(got.console, "createtestErr: create filter2/A_B.out.partial: Is a directory\n");
  // The groups are formed all the same.
  EXPECT_EQ(got.table, "UID\tA\tB\tC\t\n3CG0001\ta1\tb1\tc1\t\n2CG0001\t-\tb1\tc1\t\n");
}

TEST(PairingRewrite, FailedRenameRemovesTheReplacement) {
  // A folder standing at the pairing file's own path reads as empty and cannot be renamed over.
  StageOutput got = run_grouping_stage(kInput, false, [](const std::string& dir) {
    std::remove((dir + "/filter2/A_C.out").c_str());
    make_dir(dir + "/filter2/A_C.out/keep");
  });
  EXPECT_TRUE(got.console.starts_with("file rename Error:rename filter2/A_C.out.partial: "))
      << got.console;
  EXPECT_EQ(got.console.find('\n'), std::string::npos) << "the message has no line feed";
  EXPECT_EQ(got.filter2, (std::vector<std::string>{"A_B.out", "A_C.out", "B_C.out"}));
  EXPECT_EQ(got.pairing.at({0, 1}), "A\tB\n");
}

}  // namespace
}  // namespace panrbh::testing
