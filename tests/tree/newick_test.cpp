// Newick text: labels quoted only where needed, the tree program's output read, and trees written
// and read back unchanged.
#include "tree/newick.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace panrbh {
namespace {

// Exercises the Newick writer and parser in both directions: label quoting alone, hand-written
// texts with the form they are written back in, texts that must be refused, and random trees that
// must survive a round trip. The first four tests pin exact strings, while the last compares
// trees, so it covers combinations that no table lists. A parsed Tree is reached through a Result,
// which is dereferenced only after an ASSERT on ok(). Nodes refer to each other by index into
// tree.nodes, starting at tree.root, hence the casts to size_t.
TEST(NewickLabel, QuotesOnlyWhatAReaderWouldSplitOrMisread) {
  struct Case {
    std::string label;
    std::string written;
  };
  // Quoting doubles each inner quote and adds one at either end, so a label of two quotes is
  // written as six. An empty label is written as nothing rather than as a pair of quotes. The
  // literal with the no-break space is split before its b, because \xa0b would be read as one
  // longer hex escape.
  const std::vector<Case> cases = {
      {"BuchAPS", "BuchAPS"},
      {"E_coli_K-12.v2", "E_coli_K-12.v2"},  // underscores stay bare, as tree programs write them
      {"1.000", "1.000"},
      {"", ""},
      {"strain one", "'strain one'"},
      {"O'Brien", "'O''Brien'"},
      {"''", "''''''"},
      {"a,b", "'a,b'"},
      {"(x)", "'(x)'"},
      {"[note]", "'[note]'"},
      {"k:v", "'k:v'"},
      {"end;", "'end;'"},
      {"tab\there", "'tab\there'"},
      {"line\nbreak", "'line\nbreak'"},
      {"M\xc3\xbcller", "'M\xc3\xbcller'"},  // non-ASCII: quoted
      {"a\xc2\xa0"
       "b",
       "'a\xc2\xa0"
       "b'"},  // a no-break space, which readers split on
      {"del\x7f", "'del\x7f'"},
      {"say \"hi\"", "'say \"hi\"'"},
      {"\"q\"", "'\"q\"'"},
      {"back\\slash", "'back\\slash'"},
      {"x=y", "'x=y'"},
      {"{set}", "'{set}'"},
      {"K-12+/*<>`#&|!?.@%$^~", "K-12+/*<>`#&|!?.@%$^~"},  // bare for every reader tried
  };
  for (const Case& c : cases) EXPECT_EQ(newick_label(c.label), c.written) << c.label;
}

TEST(NewickParse, ReadsTheTreeProgramsOutput) {
  // Real FastTree output: a trifurcation at the top, a support value on the inner node.
  const std::string text =
      "(s0:0.119853194,s3:0.121053537,(s1:0.264712093,s2:0.378921842)1.000:0.147933064);\n";
  platform::Result<Tree> read = parse_newick(text);
  ASSERT_TRUE(read.ok()) << read.status().text();
  const Tree& tree = *read;
  const TreeNode& root = tree.nodes[static_cast<size_t>(tree.root)];
  // Has to stop the test on a wrong count, since children[2] is indexed below.
  ASSERT_EQ(root.children.size(), 3u);
  EXPECT_EQ(tree.leaf_names(), (std::vector<std::string>{"s0", "s3", "s1", "s2"}));
  const TreeNode& inner = tree.nodes[static_cast<size_t>(root.children[2])];
  // The support value stays text in the label. Converted to a number, it would lose its trailing
  // zeros and the byte comparison at the end would fail.
  EXPECT_EQ(inner.label, "1.000");
  EXPECT_TRUE(inner.has_length);
  EXPECT_DOUBLE_EQ(inner.length, 0.147933064);
  EXPECT_DOUBLE_EQ(tree.nodes[static_cast<size_t>(inner.children[1])].length, 0.378921842);
  // A missing length is a state of its own, apart from a length of zero, so the writer can leave
  // the colon out after the last parenthesis.
  EXPECT_FALSE(root.has_length);
  // Written again, byte for byte.
  EXPECT_EQ(write_newick(tree), text);
}

TEST(NewickParse, ReadsTheFormsNewickAllows) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> leaves;
    std::string written;  // write_newick of what was read
  };
  // The written form is normalised, so it often differs from the input: 1e-05 becomes 0.00001,
  // +2E2 becomes 200, a quoted empty label becomes nothing, and comments and white space are
  // dropped.
  const std::vector<Case> cases = {
      {"FastTree on identical sequences",
       "(s0:0.0,s1:0.0,s2:0.0);",
       {"s0", "s1", "s2"},
       "(s0:0,s1:0,s2:0);\n"},
      {"FastTree on one sequence", "(s0:0.000000000);", {"s0"}, "(s0:0);\n"},
      {"a clade of identical sequences without support",
       "(s3:0.000000005,((s0:0.0,s1:0.0):0.074810184,s2:0.000000005)0.959:0.154507037);",
       {"s3", "s0", "s1", "s2"},
       "(s3:0.000000005,((s0:0,s1:0):0.074810184,s2:0.000000005)0.959:0.154507037);\n"},
      {"quoted labels",
       "('a b':1,'O''Brien':2.5,'':3,'x,y');",
       {"a b", "O'Brien", "", "x,y"},
       "('a b':1,'O''Brien':2.5,:3,'x,y');\n"},
      {"white space, line breaks and comments between the parts",
       " ( A [first] : 1 ,\n  B:2\t)\n label [root] ;\n\n",
       {"A", "B"},
       "(A:1,B:2)label;\n"},
      {"lengths in exponent form and signed",
       "(A:1e-05,B:+2E2,C:-0.5);",
       {"A", "B", "C"},
       "(A:0.00001,B:200,C:-0.5);\n"},
      {"no lengths", "((A,B),C);", {"A", "B", "C"}, "((A,B),C);\n"},
      {"a bare single leaf", "A;", {"A"}, "A;\n"},
      {"unnamed leaves", "(,(,));", {"", "", ""}, "(,(,));\n"},
      {"underscores stay", "(E_coli:1,B_x:1);", {"E_coli", "B_x"}, "(E_coli:1,B_x:1);\n"},
  };
  for (const Case& c : cases) {
    platform::Result<Tree> read = parse_newick(c.text);
    // A row that cannot be read ends the whole test here, before the Result is dereferenced; the
    // rows after it are then not run.
    ASSERT_TRUE(read.ok()) << c.name << ": " << read.status().text();
    const Tree& tree = *read;
    EXPECT_EQ(tree.leaf_names(), c.leaves) << c.name;
    EXPECT_EQ(write_newick(tree), c.written) << c.name;
  }
}

TEST(NewickParse, RejectsBrokenTextSayingWhatAndWhere) {
  struct Case {
    const char* text;
    const char* why;
  };
  // Positions count bytes from 1: in "(A,B));" the surplus parenthesis is byte 6. A bad length or
  // an unclosed quote is reported where it starts, so "(A:1B,C);" gives byte 4, not the B. A
  // missing ';' has no position. In the last row the doubled quote belongs to the label, so only
  // the c after the closing quote, at byte 8, is a second label.
  const std::vector<Case> cases = {
      {"", "the tree does not end with ';'"},
      {"   ", "the tree does not end with ';'"},
      {"(A,B)", "the tree does not end with ';'"},
      {"(A,B));", "')' without its '(' at byte 6"},
      {"((A,B);", "';' before every '(' is closed at byte 7"},
      {"A,B;", "',' outside the parentheses at byte 2"},
      {"(A:x,B);", "a branch length that is not a number at byte 4"},
      {"(A:,B);", "a branch length that is not a number at byte 4"},
      {"(A:1:2,B);", "a second branch length at byte 5"},
      {"(A:nan,B);", "a branch length that is not finite (\"nan\") at byte 4"},
      {"(A:-Infinity,B);", "a branch length that is not finite (\"-Infinity\") at byte 4"},
      {"(A B,C);", "a second label for one node at byte 4"},
      {"(:1 B,C);", "a label after the branch length at byte 5"},
      {"(A:1B,C);", "a branch length that is not a number at byte 4"},
      {"('A,B);", "a quoted label that is not closed at byte 2"},
      {"(A,B)[;", "a comment that is not closed at byte 6"},
      {"(A,B)];", "']' without its '[' at byte 6"},
      {"(A,B); (C,D);", "text after the closing ';' at byte 8"},
      {"(A,B)C(D);", "'(' after a label, branch length or ')' at byte 7"},
      {"A(B,C);", "'(' after a label, branch length or ')' at byte 2"},
      {"('a''b'c,D);", "a second label for one node at byte 8"},
  };
  for (const Case& c : cases) {
    platform::Result<Tree> read = parse_newick(c.text);
    EXPECT_FALSE(read.ok()) << c.text;
    EXPECT_EQ(read.status().text(), c.why) << c.text;
  }
}

TEST(NewickRoundTrip, AwkwardLabelsAndLengthsComeBackUnchanged) {
  // Random trees whose labels are drawn from characters Newick gives a meaning to.
  const std::vector<std::string> pieces = {"a", "Z", "_", " ", "'",  "''",       "(",   ")", "[",
                                           "]", ":", ";", ",", "\t", "\xc3\xa9", "1.0", "-", "."};
  // The fixed seed repeats the same draws on each run, so a failing round can be reproduced.
  std::mt19937 random(20240611);
  for (int round = 0; round < 200; ++round) {
    Tree tree;
    tree.nodes.emplace_back();
    tree.root = 0;
    const int nodes = 2 + static_cast<int>(random() % 30);
    for (int i = 1; i < nodes; ++i) {
      // The parent is drawn from the nodes that already exist, 0 to i - 1. This rules out cycles
      // and leaves every node reachable from node 0. Nodes with a single child can occur.
      int parent = static_cast<int>(random() % static_cast<unsigned>(i));
      // Growing the vector may move its nodes, so the parent is kept as an index and looked up
      // again afterwards.
      tree.nodes.emplace_back();
      tree.nodes.back().parent = parent;
      tree.nodes[static_cast<size_t>(parent)].children.push_back(i);
    }
    for (TreeNode& n : tree.nodes) {
      // Joins zero to three pieces, so empty labels and runs of quotes occur, on inner nodes and
      // the root as well as on leaves.
      for (unsigned k = random() % 4; k > 0; --k) n.label += pieces[random() % pieces.size()];
      if (n.parent >= 0 && random() % 3 != 0) {
        n.has_length = true;
        // Gives 0 to 999999 divided by 1 up to 10^11, for example 123456 / 10^8 = 0.00123456, so
        // both whole numbers and very small lengths are written.
        n.length = static_cast<double>(random() % 1000000) / std::pow(10.0, random() % 12);
      }
    }
    const std::string text = write_newick(tree);
    platform::Result<Tree> read = parse_newick(text);
    ASSERT_TRUE(read.ok()) << text << ": " << read.status().text();
    const Tree& back = *read;
    // Node by node in preorder: same labels, lengths and numbers of children.
    const std::vector<int> order = tree.preorder();
    // Node indices are not compared: the random tree is numbered in order of creation, which need
    // not be preorder. The two walks pair the nodes by position instead.
    const std::vector<int> back_order = back.preorder();
    ASSERT_EQ(back_order.size(), order.size()) << text;
    for (size_t i = 0; i < order.size(); ++i) {
      const TreeNode& a = tree.nodes[static_cast<size_t>(order[i])];
      const TreeNode& b = back.nodes[static_cast<size_t>(back_order[i])];
      EXPECT_EQ(b.label, a.label) << text;
      EXPECT_EQ(b.children.size(), a.children.size()) << text;
      EXPECT_EQ(b.has_length, a.has_length) << text;
      // Compares exactly, not within a tolerance: the decimal text must carry enough digits to
      // give back the identical double.
      EXPECT_EQ(b.length, a.length) << text;
    }
    EXPECT_EQ(write_newick(back), text);
  }
}

}  // namespace
}  // namespace panrbh
