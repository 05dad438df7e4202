// Programs users read the core-genome outputs with: Biopython and DendroPy read the alignment
// and the Newick tree with awkward strain names back unchanged, and rsvg-convert renders the
// tree picture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scratch.h"
#include "tree/alignment.h"
#include "tree/newick.h"
#include "tree/tree_svg.h"

namespace panrbh {
namespace {

using testing::installed;
using testing::python_with;
using testing::read_file;
using testing::run_program;
using testing::ScratchDir;
using testing::write_file;

// Strain names that a careless writer would break.
const std::vector<std::string> kAwkward = {
    "Buch APS",    "strain (type)", "a,b",
    "k:v",         "semi;colon",    "[bracket]",
    "tab\there",   "M\xc3\xbcller", "\xe5\x90\x8d\xe5\x89\x8d",
    "E_coli_K-12", "\"double\"",    "back\\slash",
    "plain",       "1.5",           "a\xc2\xa0nbsp",
    "x=y",         "{curly}",       "K-12+/*<>`#&|!?.@%$^~"};
const std::string kApostrophe = "O'Brien";

// A tree over the strains as a tree program gives it (generated names), renamed.
std::string awkward_newick(const std::vector<std::string>& names) {
  std::string text = "(s0:0.1,s1:0.2";
  for (size_t i = 2; i < names.size(); ++i) {
    text = "(" + text + "):0.05,s" + std::to_string(i) + ":0." + std::to_string(i);
  }
  text += ");";
  platform::Result<Tree> tree = parse_newick(text);
  EXPECT_TRUE(tree.ok()) << tree.status().text();
  platform::Status renamed = rename_safe_leaves(*tree, names);
  EXPECT_TRUE(renamed.ok()) << renamed.text();
  return write_newick(*tree);
}

std::string lines(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += n + "\n";
  return out;
}

// Reads the tree and alignment named on the command line and compares the leaf names and the
// record names with the expected names (one a line); prints what differs.
constexpr const char* kBiopythonCheck = R"(
import sys
from Bio import Phylo, AlignIO
tree_path, aln_path, names_path = sys.argv[1:4]
expected = sorted(open(names_path, encoding='utf-8').read().split('\n')[:-1])
tree = Phylo.read(tree_path, 'newick')
leaves = sorted(c.name for c in tree.get_terminals())
if leaves != expected:
    print('tree leaves', leaves, 'expected', expected)
    sys.exit(1)
aln = AlignIO.read(aln_path, 'fasta')
# A header's text is the record's description; its id stops at the first blank.
names = sorted(r.description for r in aln)
if names != expected or len({len(r.seq) for r in aln}) != 1:
    print('alignment records', names, [len(r.seq) for r in aln])
    sys.exit(1)
)";

constexpr const char* kDendropyCheck = R"(
import sys
import dendropy
tree_path, names_path = sys.argv[1:3]
expected = sorted(open(names_path, encoding='utf-8').read().split('\n')[:-1])
tree = dendropy.Tree.get(path=tree_path, schema='newick', preserve_underscores=True)
leaves = sorted(n.taxon.label for n in tree.leaf_node_iter())
if leaves != expected:
    print('tree leaves', leaves, 'expected', expected)
    sys.exit(1)
)";

TEST(CoreTreeClients, BiopythonReadsAwkwardNamesBackUnchanged) {
  const std::string python = python_with("Bio");
  ASSERT_FALSE(python.empty()) << "python3 with Biopython is missing (scripts/deps.sh installs it)";
  // Biopython cannot read a quote inside a quoted label in any spelling; DendroPy checks that
  // one below.
  ScratchDir dir;
  write_file(dir / "tree.newick", awkward_newick(kAwkward));
  std::vector<std::string> rows;
  for (size_t i = 0; i < kAwkward.size(); ++i) rows.push_back(std::string(75, "ACDEF"[i % 5]));
  write_file(dir / "core.aln", alignment_fasta(kAwkward, rows));
  write_file(dir / "names.txt", lines(kAwkward));
  auto res = run_program({python, "-c", kBiopythonCheck, "tree.newick", "core.aln", "names.txt"},
                         dir.path());
  EXPECT_EQ(res.status, 0) << res.out << res.err << read_file(dir / "tree.newick");
}

TEST(CoreTreeClients, DendropyReadsQuotesAndAwkwardNamesBackUnchanged) {
  const std::string python = python_with("dendropy");
  ASSERT_FALSE(python.empty()) << "python3 with DendroPy is missing (scripts/deps.sh installs it)";
  std::vector<std::string> names = kAwkward;
  names.push_back(kApostrophe);
  names.push_back("'quoted'");
  ScratchDir dir;
  write_file(dir / "tree.newick", awkward_newick(names));
  write_file(dir / "names.txt", lines(names));
  auto res = run_program({python, "-c", kDendropyCheck, "tree.newick", "names.txt"}, dir.path());
  EXPECT_EQ(res.status, 0) << res.out << res.err << read_file(dir / "tree.newick");
}

TEST(CoreTreeClients, RsvgRendersSmallAndLargeTrees) {
  ASSERT_TRUE(installed("rsvg-convert")) << "rsvg-convert is missing (scripts/deps.sh installs it)";
  struct Case {
    const char* name;
    std::string newick;
  };
  // 500 strains: a balanced-ish tree built by joining neighbours, with names of varied length.
  std::vector<std::string> parts;
  for (int i = 0; i < 500; ++i) {
    parts.push_back("'Strain " + std::to_string(i) + std::string(static_cast<size_t>(i % 23), 'x') +
                    "':0.0" + std::to_string(1 + i % 9));
  }
  while (parts.size() > 1) {
    std::vector<std::string> next;
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
      next.push_back("(" + parts[i] + "," + parts[i + 1] + "):0.00" + std::to_string(1 + i % 7));
    }
    if (parts.size() % 2 == 1) next.push_back(parts.back());
    parts = next;
  }
  const std::vector<Case> cases = {
      {"four", awkward_newick({"Buch APS", "<B&p>", "M\xc3\xbcller", "O'Brien"})},
      {"five hundred", parts.front() + ";"},
      {"all zero", "(A:0,B:0,C:0);"},
  };
  for (const Case& c : cases) {
    platform::Result<Tree> read = parse_newick(c.newick);
    ASSERT_TRUE(read.ok()) << c.name << ": " << read.status().text();
    Tree& tree = *read;
    midpoint_root(tree);
    ladderize(tree);
    ScratchDir dir;
    write_file(dir / "tree.svg",
               tree_svg(tree, {"Core-genome tree", c.name, "substitutions per site"}));
    auto res = run_program({"rsvg-convert", "-o", "tree.png", "tree.svg"}, dir.path());
    EXPECT_EQ(res.status, 0) << c.name << ": " << res.err;
    EXPECT_EQ(res.err, "") << c.name;
    EXPECT_EQ(read_file(dir / "tree.png").substr(1, 3), "PNG") << c.name;
  }
}

}  // namespace
}  // namespace panrbh
