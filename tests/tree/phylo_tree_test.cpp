// Leaf renaming, splits of the unrooted tree, and the rooting and order used for the picture.
#include "tree/phylo_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tree/newick.h"

namespace panrbh {
namespace {

Tree read(const std::string& text) {
  platform::Result<Tree> tree = parse_newick(text);
  EXPECT_TRUE(tree.ok()) << text << ": " << tree.status().text();
  return *tree;
}

using Splits = std::set<std::vector<std::string>>;

TEST(Splits, AreTheSameWhereverTheRootIs) {
  struct Case {
    const char* text;
    Splits splits;
  };
  // One unrooted tree, {A,B} | {C,D}, written with its root in four places, then larger trees.
  const std::vector<Case> cases = {
      {"((A:1,B:1):1,(C:1,D:1):1);", {{"C", "D"}}},
      {"(A:1,B:1,(C:1,D:1):2);", {{"C", "D"}}},
      {"(C,D,(B,A));", {{"C", "D"}}},
      {"(D,(C,(A,B)));", {{"C", "D"}}},
      {"(A,B,C,D);", {}},
      {"((A,B),C,(D,E));", {{"C", "D", "E"}, {"D", "E"}}},
      {"(((A,E),(B,F)),(C,D));", {{"B", "C", "D", "F"}, {"B", "F"}, {"C", "D"}}},
      {"(A);", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(tree_splits(read(c.text)), c.splits) << c.text;
}

TEST(Splits, HasSplitAcceptsEitherSide) {
  const Tree tree = read("(BuchAPS:0.12,BuchSg:0.12,(BuchBp:0.26,BuchCc:0.38)1.000:0.15);");
  EXPECT_TRUE(has_split(tree, {"BuchAPS", "BuchSg"}));
  EXPECT_TRUE(has_split(tree, {"BuchCc", "BuchBp"}));
  EXPECT_FALSE(has_split(tree, {"BuchAPS", "BuchBp"}));
  EXPECT_FALSE(has_split(tree, {"BuchAPS", "BuchCc"}));
  EXPECT_TRUE(has_split(tree, {"BuchCc"}));  // a leaf's own branch
  EXPECT_TRUE(has_split(tree, {"BuchAPS", "BuchSg", "BuchBp"}));
  EXPECT_FALSE(has_split(tree, {}));
  EXPECT_FALSE(has_split(tree, {"BuchAPS", "BuchSg", "BuchBp", "BuchCc"}));
  EXPECT_FALSE(has_split(tree, {"BuchAPS", "Nowhere"}));
}

TEST(RenameLeaves, PutsTheStrainNamesBackByNumber) {
  Tree tree = read("(s0:0.1,s3:0.1,(s1:0.2,s2:0.3)0.9:0.1);");
  platform::Status renamed = rename_safe_leaves(tree, {"Buch APS", "B'p", "(Cc)", "Sg"});
  ASSERT_TRUE(renamed.ok()) << renamed.text();
  EXPECT_EQ(write_newick(tree), "('Buch APS':0.1,Sg:0.1,('B''p':0.2,'(Cc)':0.3)0.9:0.1);\n");
}

TEST(RenameLeaves, RefusesATreeThatDoesNotMatchTheStrains) {
  struct Case {
    const char* text;
    size_t strains;
    const char* why;
  };
  const std::vector<Case> cases = {
      {"(s0,s1,s5);", 3, "unexpected leaf name \"s5\""},    // out of range
      {"(s0,s1,s1);", 3, "leaf \"s1\" appears twice"},      // twice
      {"(s0,s1);", 3, "leaf \"s2\" is missing"},            // missing
      {"(s0,s1,x2);", 3, "unexpected leaf name \"x2\""},    // not a generated name
      {"(s0,s1,s02);", 3, "unexpected leaf name \"s02\""},  // not the written form
  };
  for (const Case& c : cases) {
    Tree tree = read(c.text);
    const std::string before = write_newick(tree);
    platform::Status renamed = rename_safe_leaves(tree, std::vector<std::string>(c.strains, "x"));
    EXPECT_FALSE(renamed.ok()) << c.text;
    EXPECT_EQ(renamed.text(), c.why) << c.text;
    EXPECT_EQ(write_newick(tree), before) << c.text;
  }
}

TEST(MidpointRoot, RootsHalfwayAlongTheLongestPath) {
  struct Case {
    const char* name;
    const char* text;
    const char* rooted;  // after midpoint_root and ladderize
  };
  const std::vector<Case> cases = {
      {"the midpoint on a leaf branch", "(A:1,B:2,(C:3,D:10):1);",
       "(D:6.5,(C:3,(A:1,B:2):1):3.5);\n"},
      {"the midpoint on an inner node", "(A:2,B:2,C:1);", "(A:2,B:2,C:1);\n"},
      {"a rooted input: its old root is removed", "((A:1,B:1):1,(C:1,D:5):1);",
       "(D:4,(C:1,(A:1,B:1):2):1);\n"},
      {"support labels stay with their branch", "(A:1,B:1,(C:1,(D:1,E:8)0.9:1)0.8:1);",
       "(E:5.5,(D:1,(C:1,(A:1,B:1)0.8:1)0.9:1):2.5);\n"},
      {"two leaves", "(A:1,B:3);", "(B:2,A:2);\n"},
      {"all lengths zero: the root stays", "((A:0,B:0):0,C:0,D:0);", "(C:0,D:0,(A:0,B:0):0);\n"},
      {"one leaf", "(A:1);", "(A:1);\n"},
  };
  for (const Case& c : cases) {
    Tree tree = read(c.text);
    midpoint_root(tree);
    ladderize(tree);
    EXPECT_EQ(write_newick(tree), c.rooted) << c.name;
  }
}

// Sum of branch lengths from the root to each leaf.
std::vector<double> leaf_depths(const Tree& tree) {
  std::vector<double> depth(tree.nodes.size(), 0);
  std::vector<double> out;
  for (int node : tree.preorder()) {
    const TreeNode& n = tree.nodes[static_cast<size_t>(node)];
    if (n.parent >= 0)
      depth[static_cast<size_t>(node)] = depth[static_cast<size_t>(n.parent)] + n.length;
    if (n.children.empty()) out.push_back(depth[static_cast<size_t>(node)]);
  }
  return out;
}

double total_length(const Tree& tree) {
  double sum = 0;
  for (const TreeNode& n : tree.nodes) sum += n.length;
  return sum;
}

TEST(MidpointRoot, KeepsTheUnrootedTreeAndBalancesTheDeepestLeaves) {
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    // A random unrooted tree: leaves joined pairwise, the last three at a trifurcation, as a tree
    // program writes it.
    const int leaf_count = 3 + static_cast<int>(random() % 25);
    Tree tree;
    std::vector<int> open;
    for (int i = 0; i < leaf_count; ++i) {
      tree.nodes.emplace_back();
      tree.nodes.back().label = "L" + std::to_string(i);
      open.push_back(i);
    }
    while (open.size() > 1) {
      int joined = static_cast<int>(tree.nodes.size());
      tree.nodes.emplace_back();
      size_t take = open.size() == 3 ? 3 : 2;
      for (size_t k = 0; k < take; ++k) {
        size_t pick = random() % open.size();
        int child = open[pick];
        open.erase(open.begin() + static_cast<std::ptrdiff_t>(pick));
        tree.nodes[static_cast<size_t>(child)].parent = joined;
        tree.nodes[static_cast<size_t>(child)].has_length = true;
        // Lengths in 1/8 steps add up exactly; some are zero.
        tree.nodes[static_cast<size_t>(child)].length = static_cast<double>(random() % 40) / 8;
        tree.nodes[static_cast<size_t>(joined)].children.push_back(child);
      }
      open.push_back(joined);
    }
    tree.root = open.front();
    // Pairwise leaf distances of the unrooted tree are the longest path's measure.
    const Splits splits = tree_splits(tree);
    const double total = total_length(tree);
    std::vector<std::string> names = tree.leaf_names();
    std::sort(names.begin(), names.end());

    Tree rooted = tree;
    midpoint_root(rooted);
    ladderize(rooted);
    const std::string text = write_newick(rooted);
    EXPECT_EQ(tree_splits(rooted), splits) << text;
    EXPECT_DOUBLE_EQ(total_length(rooted), total) << text;
    std::vector<std::string> rooted_names = rooted.leaf_names();
    std::sort(rooted_names.begin(), rooted_names.end());
    EXPECT_EQ(rooted_names, names) << text;
    // The deepest leaf under each child of the root: the two deepest are equally deep, unless
    // every length is zero.
    const TreeNode& root = rooted.nodes[static_cast<size_t>(rooted.root)];
    std::vector<double> deepest;
    for (int child : root.children) {
      Tree sub = rooted;
      sub.root = child;  // depths still count from the root, the child's own branch included
      std::vector<double> depths = leaf_depths(sub);
      deepest.push_back(*std::max_element(depths.begin(), depths.end()));
    }
    std::sort(deepest.rbegin(), deepest.rend());
    ASSERT_GE(deepest.size(), 2u) << text;
    EXPECT_DOUBLE_EQ(deepest[0], deepest[1]) << text;
    // Every inner node but the root has two children or more.
    for (int node : rooted.preorder()) {
      if (node != rooted.root && !rooted.is_leaf(node)) {
        EXPECT_GE(rooted.nodes[static_cast<size_t>(node)].children.size(), 2u) << text;
      }
    }
  }
}

TEST(Ladderize, PutsSmallerCladesFirstAndKeepsTies) {
  struct Case {
    const char* text;
    const char* ordered;
  };
  const std::vector<Case> cases = {
      {"((A,(B,C)),D);", "(D,(A,(B,C)));\n"},
      {"((X,Y),(P,Q),Z);", "(Z,(X,Y),(P,Q));\n"},
      {"(B,A);", "(B,A);\n"},
  };
  for (const Case& c : cases) {
    Tree tree = read(c.text);
    ladderize(tree);
    EXPECT_EQ(write_newick(tree), c.ordered) << c.text;
  }
}

}  // namespace
}  // namespace panrbh
