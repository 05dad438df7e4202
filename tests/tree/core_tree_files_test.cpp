// The tree files made from the tree program's answer.
#include "tree/core_tree_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace panrbh {
namespace {

TEST(CoreTreeFiles, PutsTheStrainNamesIntoBothFiles) {
  platform::Result<CoreTreeFiles> made = core_tree_files(
      "(s0:0.119853194,s3:0.121053537,(s1:0.264712093,s2:0.378921842)1.000:0.147933064);\n",
      {"Buch APS", "BuchBp", "BuchCc", "Buch&Sg"}, {"title", "", "unit"});
  ASSERT_TRUE(made.ok()) << made.status().text();
  const CoreTreeFiles& files = *made;
  // The Newick file keeps the program's topology, root and support values.
  EXPECT_EQ(files.newick,
            "('Buch APS':0.119853194,Buch&Sg:0.121053537,(BuchBp:0.264712093,BuchCc:0.378921842)"
            "1.000:0.147933064);\n");
  EXPECT_NE(files.svg.find(">Buch APS</text>"), std::string::npos);
  EXPECT_NE(files.svg.find(">Buch&amp;Sg</text>"), std::string::npos);
}

TEST(CoreTreeFiles, RefusesATreeThatIsBrokenOrNotOverTheStrainsSayingWhy) {
  struct Case {
    const char* text;
    const char* why;
  };
  const std::vector<Case> cases = {
      {"", "the tree does not end with ';'"},
      {"(s0:1,s1:1", "the tree does not end with ';'"},
      {"(s0:1,s1:1,s2:1);", "leaf \"s3\" is missing"},
      {"(s0:1,s1:1,s1:1,s3:1);", "leaf \"s1\" appears twice"},
      // Nothing can be placed at an endless or undefined length.
      {"(s0:nan,s1:1,s2:1,s3:1);", "a branch length that is not finite (\"nan\") at byte 5"},
      {"(s0:1,s1:1,(s2:1,s3:1):inf);", "a branch length that is not finite (\"inf\") at byte 24"},
  };
  for (const Case& c : cases) {
    platform::Result<CoreTreeFiles> made =
        core_tree_files(c.text, {"A", "B", "C", "D"}, {"t", "", "u"});
    EXPECT_FALSE(made.ok()) << c.text;
    EXPECT_EQ(made.status().text(), c.why) << c.text;
  }
}

TEST(CoreTreeFiles, ScalesEveryBranchLength) {
  platform::Result<CoreTreeFiles> made = core_tree_files(
      "(s0:0.5,s1:0.25,(s2:1,s3:0)0.9:2);", {"A", "B", "C", "D"}, {"t", "", "u"}, 0.25);
  ASSERT_TRUE(made.ok()) << made.status().text();
  EXPECT_EQ(made->newick, "(A:0.125,B:0.0625,(C:0.25,D:0)0.9:0.5);\n");
}

// Negative and zero lengths, where the longest path runs through them, are drawn as zero: the
// rooting and the picture end, and every strain is drawn once.
TEST(CoreTreeFiles, DrawsNegativeAndZeroLengths) {
  const std::vector<std::string> trees = {
      "((s0:-0.5,s1:0.2):-0.1,(s2:0.3,s3:-1):0.4);",
      "(s0:-1,s1:-2,(s2:-3,s3:-4):-5);",
      "(s0:0,s1:0,(s2:0,s3:0):0);",
      "(s0:-0.25,s1:1,(s2:0,s3:1e-300):-0);",
  };
  for (const std::string& text : trees) {
    platform::Result<CoreTreeFiles> made =
        core_tree_files(text, {"A", "B", "C", "D"}, {"t", "", "u"});
    ASSERT_TRUE(made.ok()) << text << ": " << made.status().text();
    for (const char* name : {">A</text>", ">B</text>", ">C</text>", ">D</text>"}) {
      size_t first = made->svg.find(name);
      EXPECT_NE(first, std::string::npos) << text << " " << name;
      EXPECT_EQ(made->svg.find(name, first + 1), std::string::npos) << text << " " << name;
    }
    EXPECT_EQ(made->svg.find("nan"), std::string::npos) << text;
  }
}

// A caterpillar of 10,000 leaves, each a step deeper than the last (its longest path runs from
// end to end), negative lengths among them: read, rooted and drawn whole.
TEST(CoreTreeFiles, DrawsACaterpillarOfTenThousandLeaves) {
  constexpr size_t kLeaves = 10000;
  std::string text = "(s0:1,s1:1)";
  std::vector<std::string> names = {"L0", "L1"};
  for (size_t i = 2; i < kLeaves; ++i) {
    text = "(" + text + (i % 7 == 0 ? ":-0.5" : ":1") + ",s" + std::to_string(i) + ":1)";
    names.push_back("L" + std::to_string(i));
  }
  text += ";";
  platform::Result<CoreTreeFiles> made = core_tree_files(text, names, {"t", "", "u"});
  ASSERT_TRUE(made.ok()) << made.status().text();
  size_t drawn = 0;
  for (size_t at = made->svg.find("</text>"); at != std::string::npos;
       at = made->svg.find("</text>", at + 1)) {
    ++drawn;
  }
  EXPECT_GE(drawn, kLeaves);
  EXPECT_NE(made->svg.find(">L9999</text>"), std::string::npos);
  EXPECT_NE(made->svg.find(">L0</text>"), std::string::npos);
  EXPECT_EQ(made->newick.substr(0, 4), "((((");
}

}  // namespace
}  // namespace panrbh
