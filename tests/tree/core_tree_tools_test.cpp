// The aligners (Kalign, MAFFT) and the tree program (FastTree) on what the core-tree pieces
// write: core groups of the bundled example give the expected tree whatever the order of the
// strains, and the tools' answers to awkward groups are read correctly.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/scratch.h"
#include "tree/alignment.h"
#include "tree/core_tree_files.h"
#include "tree/newick.h"
#include "tree/phylo_tree.h"

namespace panrbh {
namespace {

using testing::installed;
using testing::read_file;
using testing::run_program;
using testing::ScratchDir;
using testing::write_file;

const Aligner kAligners[] = {Aligner::Kalign, Aligner::Mafft};

const char* aligner_name(Aligner aligner) {
  return aligner == Aligner::Kalign ? "kalign" : "mafft";
}

// Aligns the group (sequences of strains[i]) as a run does and reads the result back.
AlignedGroup align(const ScratchDir& dir, Aligner aligner,
                   const std::vector<std::string>& sequences, const std::vector<size_t>& strains) {
  write_file(dir / "group.fa", alignment_input(sequences));
  std::filesystem::create_directory(dir / "tmp");
  ToolJob job = aligner_job(aligner, aligner_name(aligner), "group.fa", "group.aln", dir / "tmp");
  auto res = run_program(job.argv, dir.path(), job.env);
  // Debian's Kalign 3 crashes now and then (SIGSEGV, about one call in five on the awkward
  // groups); a run counts such a group failed. Here the group is aligned again, a few times.
  for (int again = 0; again < 4 && res.status == 128 + 11; ++again) {
    res = run_program(job.argv, dir.path(), job.env);
  }
  EXPECT_EQ(res.status, 0) << res.err;
  const std::string text = job.output_on_stdout ? res.out : read_file(dir / "group.aln");
  std::vector<std::string> names;
  for (size_t s : strains) names.push_back("strain " + std::to_string(s));
  platform::Result<AlignedGroup> group = read_aligned_group(text, strains, sequences, names);
  EXPECT_TRUE(group.ok()) << group.status().text() << "\n" << text;
  // MAFFT's temporary files went to the folder given, and it removed them.
  EXPECT_TRUE(std::filesystem::is_empty(dir / "tmp"));
  return group.ok() ? *group : AlignedGroup{};
}

// Infers the tree and makes the tree files; returns the Newick file read back.
Tree infer(const ScratchDir& dir, const std::vector<std::string>& rows,
           const std::vector<std::string>& names) {
  write_file(dir / "core.fa", alignment_fasta(safe_names(rows.size()), rows));
  auto res = run_program(tree_program_job("fasttree", "core.fa", "tree.out").argv, dir.path());
  EXPECT_EQ(res.status, 0) << res.err;
  EXPECT_EQ(res.out, "");
  const std::string text = read_file(dir / "tree.out");
  platform::Result<CoreTreeFiles> files = core_tree_files(text, names, {"t", "", "u"});
  EXPECT_TRUE(files.ok()) << files.status().text() << "\n" << text;
  for (const std::string& name : names) {
    EXPECT_NE(files->svg.find(">" + name + "<"), std::string::npos) << name;
  }
  platform::Result<Tree> tree = parse_newick(files->newick);
  EXPECT_TRUE(tree.ok()) << tree.status().text() << "\n" << files->newick;
  return *tree;
}

// Protein sequences of a strain file by protein ID (the header's first word).
std::map<std::string, std::string> proteins(const std::string& path) {
  platform::Result<std::vector<FastaRecord>> records = parse_fasta(read_file(path));
  EXPECT_TRUE(records.ok()) << path << ": " << records.status().text();
  std::map<std::string, std::string> out;
  for (FastaRecord& r : *records) out[r.name.substr(0, r.name.find(' '))] = std::move(r.sequence);
  return out;
}

TEST(CoreTreeTools, TheExampleGivesTheKnownSistersWhateverTheStrainOrder) {
  ASSERT_TRUE(installed("kalign") && installed("mafft") && installed("fasttree"))
      << "kalign, mafft or fasttree is missing (scripts/deps.sh installs them)";
  // Four core groups of the example's regrouped table (4CG0001 .. 4CG0004).
  const std::map<std::string, std::vector<std::string>> groups = {
      {"BuchAPS",
       {"gi|15616631|ref|NP_239843.1|", "gi|15616640|ref|NP_239852.1|",
        "gi|15616643|ref|NP_239855.1|", "gi|15616647|ref|NP_239859.1|"}},
      {"BuchBp",
       {"gi|27904514|ref|NP_777640.1|", "gi|27904523|ref|NP_777649.1|",
        "gi|27904526|ref|NP_777652.1|", "gi|27904532|ref|NP_777658.1|"}},
      {"BuchCc",
       {"gi|116514951|ref|YP_802580.1|", "gi|116514952|ref|YP_802581.1|",
        "gi|116514955|ref|YP_802584.1|", "gi|116514959|ref|YP_802588.1|"}},
      {"BuchSg",
       {"gi|21672295|ref|NP_660362.1|", "gi|21672304|ref|NP_660371.1|",
        "gi|21672307|ref|NP_660374.1|", "gi|21672312|ref|NP_660379.1|"}},
  };
  std::map<std::string, std::map<std::string, std::string>> sequences;
  for (const auto& [strain, ids] : groups) {
    sequences[strain] = proteins(std::string(PANRBH_EXAMPLES) + "/buchnera4/" + strain + ".fasta");
  }
  for (Aligner aligner : kAligners) {
    for (const std::vector<std::string>& order :
         {std::vector<std::string>{"BuchAPS", "BuchBp", "BuchCc", "BuchSg"},
          std::vector<std::string>{"BuchCc", "BuchSg", "BuchBp", "BuchAPS"}}) {
      SCOPED_TRACE(aligner_name(aligner));
      ScratchDir dir;
      std::vector<AlignedGroup> aligned;
      for (size_t g = 0; g < 4; ++g) {
        // Written in another strain order than the table's, to show the mapping back holds.
        std::vector<std::string> group_sequences;
        std::vector<size_t> strains;
        for (size_t s = order.size(); s-- > 0;) {
          group_sequences.push_back(sequences[order[s]].at(groups.at(order[s])[g]));
          strains.push_back(s);
        }
        aligned.push_back(align(dir, aligner, group_sequences, strains));
      }
      std::vector<std::string> rows(order.size());
      for (const AlignedGroup& group : aligned) join_group(rows, group);
      for (const std::string& row : rows) EXPECT_EQ(row.size(), rows.front().size());
      Tree tree = infer(dir, rows, order);
      EXPECT_TRUE(has_split(tree, {"BuchAPS", "BuchSg"})) << write_newick(tree);
      EXPECT_FALSE(has_split(tree, {"BuchAPS", "BuchBp"})) << write_newick(tree);
    }
  }
}

TEST(CoreTreeTools, AwkwardGroupsAlignAndGiveATree) {
  ASSERT_TRUE(installed("kalign") && installed("mafft") && installed("fasttree"))
      << "kalign, mafft or fasttree is missing (scripts/deps.sh installs them)";
  struct Case {
    const char* name;
    std::vector<std::string> sequences;
    // Kalign fails on fewer than three sequences (a core group has three at least) and takes
    // proteins of nucleotide letters for DNA.
    bool kalign;
  };
  const std::vector<Case> cases = {
      {"one sequence", {"MKVLAAGIVG"}, false},
      {"two sequences", {"MKVLAAGIVGLL", "MKVAAGIVG"}, false},
      {"identical sequences", {"MKVLAAGIVG", "MKVLAAGIVG", "MKVLAAGIVG", "MKVLAAGIVG"}, true},
      // Selenocysteine (U), pyrrolysine (O), lower case, a final stop, a stop inside and a
      // gap in a protein; without --anysymbol MAFFT refuses U and O, and Kalign drops what is
      // no letter.
      {"unusual letters", {"MKVLUAGIVG*", "mkvlagivgo", "MKVXBZAGIVG", "MKV*LAG-IVGK"}, true},
      // Residues that look like nucleotides are still aligned as protein.
      {"protein of nucleotide letters", {"ACGTACGTAC", "ACGTTCGTAC", "ACGAACGTAC"}, false},
  };
  for (Aligner aligner : kAligners) {
    for (const Case& c : cases) {
      if (aligner == Aligner::Kalign && !c.kalign) continue;
      SCOPED_TRACE(aligner_name(aligner));
      ScratchDir dir;
      std::vector<size_t> strains;
      std::vector<std::string> names;
      for (size_t i = 0; i < c.sequences.size(); ++i) {
        strains.push_back(i);
        names.push_back("strain " + std::to_string(i));
      }
      AlignedGroup group = align(dir, aligner, c.sequences, strains);
      ASSERT_EQ(group.rows.size(), c.sequences.size()) << c.name;
      // The aligner keeps every residue: a row without its gaps is the input (less a final stop).
      for (size_t i = 0; i < group.rows.size(); ++i) {
        std::string residues;
        for (char r : group.rows[i]) {
          if (r != '-') residues.push_back(r);
        }
        EXPECT_EQ(residues, aligner_protein(c.sequences[i])) << c.name;
      }
      std::vector<std::string> rows(strains.size());
      join_group(rows, group);
      Tree tree = infer(dir, rows, names);
      std::vector<std::string> leaves = tree.leaf_names();
      std::sort(leaves.begin(), leaves.end());
      EXPECT_EQ(leaves, names) << c.name;
    }
  }
}

}  // namespace
}  // namespace panrbh
