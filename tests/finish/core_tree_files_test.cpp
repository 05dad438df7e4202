// The tree files made from the tree program's answer.
#include "finish/core_tree_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace panrbh {
namespace {

TEST(CoreTreeFiles, PutsTheStrainNamesIntoBothFiles) {
  CoreTreeFiles files;
  ASSERT_EQ(
      core_tree_files(
          "(s0:0.119853194,s3:0.121053537,(s1:0.264712093,s2:0.378921842)1.000:0.147933064);\n",
          {"Buch APS", "BuchBp", "BuchCc", "Buch&Sg"}, {"title", "", "unit"}, files),
      "");
  // The Newick file keeps the program's topology, root and support values.
  EXPECT_EQ(files.newick,
            "('Buch APS':0.119853194,Buch&Sg:0.121053537,(BuchBp:0.264712093,BuchCc:0.378921842)"
            "1.000:0.147933064);\n");
  EXPECT_NE(files.svg.find(">Buch APS</text>"), std::string::npos);
  EXPECT_NE(files.svg.find(">Buch&amp;Sg</text>"), std::string::npos);
}

TEST(CoreTreeFiles, RefusesATreeThatIsBrokenOrNotOverTheStrains) {
  for (const char* text : {"", "(s0:1,s1:1", "(s0:1,s1:1,s2:1);", "(s0:1,s1:1,s1:1,s3:1);"}) {
    CoreTreeFiles files;
    EXPECT_NE(core_tree_files(text, {"A", "B", "C", "D"}, {"t", "", "u"}, files), "") << text;
    EXPECT_EQ(files.newick, "") << text;
    EXPECT_EQ(files.svg, "") << text;
  }
}

}  // namespace
}  // namespace panrbh
