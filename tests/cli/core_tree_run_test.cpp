// Whole runs with --core-tree. The bundled example with the real tools (BLAST+, Kalign, FastTree),
// its outputs read by the programs users read them with (its page by Chromium); a smaller cut of
// it under awkward strain names in another order; and Ctrl-C during the alignments, then
// --resume, with stand-ins for the aligner and the tree program.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "cli/launch.h"
#include "cli/tour_rig.h"
#include "support/browser.h"
#include "support/example_run.h"
#include "tree/alignment.h"

namespace panrbh::testing {
namespace {

namespace fs = std::filesystem;

std::string fake_tool(const char* name) {
  return std::string(PANRBH_FAKE_TOOLS) + "/" + name;
}

// The cells of each line of a tab-separated table whose every field ends with a tab.
std::vector<std::vector<std::string>> table_rows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  for (const std::string& line : lines_of(text)) {
    std::vector<std::string> cells;
    std::istringstream in(line);
    for (std::string cell; std::getline(in, cell, '\t');) cells.push_back(cell);
    rows.push_back(cells);
  }
  return rows;
}

std::map<std::string, std::string> sequences_by_id(const std::string& fasta_path) {
  platform::Result<std::vector<FastaRecord>> records = parse_fasta(read_file(fasta_path));
  EXPECT_TRUE(records.ok()) << fasta_path << ": " << records.status().text();
  std::map<std::string, std::string> out;
  for (FastaRecord& r : *records) out[r.name.substr(0, r.name.find(' '))] = std::move(r.sequence);
  return out;
}

// Reads the outputs with Biopython and prints what a user would look at: the alignment's records
// (the header text, which is the record's description) and their lengths, the tree's leaves,
// whether the tree splits its leaves into the two given sides (whatever its root), and the
// reference FASTA's record count and first record.
constexpr const char* kBiopythonReport = R"(
import sys
from Bio import AlignIO, Phylo, SeqIO
aln_path, tree_path, ref_path, side = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
aln = AlignIO.read(aln_path, 'fasta')
print('alignment', '|'.join(sorted(r.description for r in aln)))
print('lengths', len({len(r.seq) for r in aln}))
tree = Phylo.read(tree_path, 'newick')
leaves = [c.name for c in tree.get_terminals()]
print('leaves', '|'.join(sorted(leaves)))
side = set(side)
other = set(leaves) - side
clades = [set(c.name for c in n.get_terminals()) for n in tree.find_clades()]
print('split', any(c == side or c == other for c in clades))
ref = list(SeqIO.parse(ref_path, 'fasta'))
print('reference', len(ref), ref[0].description)
)";

// The same with DendroPy for the tree alone, which reads a quote inside a quoted name.
constexpr const char* kDendropyReport = R"(
import sys
import dendropy
tree_path, side = sys.argv[1], sys.argv[2:]
tree = dendropy.Tree.get(path=tree_path, schema='newick', preserve_underscores=True)
leaves = [n.taxon.label for n in tree.leaf_node_iter()]
print('leaves', '|'.join(sorted(leaves)))
side = set(side)
other = set(leaves) - side
clades = [set(l.taxon.label for l in n.leaf_iter()) for n in tree.preorder_node_iter()]
print('split', any(c == side or c == other for c in clades))
)";

std::string joined(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : "|") + n;
  return out;
}

// Each strain's row of the joined alignment, gaps taken out, is its core proteins one after
// another in row order (without a final '*').
void expect_rows_are_the_core_proteins(const std::string& run, const std::string& input,
                                       const std::vector<std::string>& entries) {
  auto table = table_rows(read_file(run + "/PG_50_70.txt"));
  const std::vector<std::string>& header = table.front();
  platform::Result<std::vector<FastaRecord>> read =
      parse_fasta(read_file(run + "/core_gene_alignment.aln"));
  ASSERT_TRUE(read.ok()) << read.status().text();
  const std::vector<FastaRecord>& aligned = *read;
  ASSERT_EQ(aligned.size(), entries.size());
  for (size_t s = 0; s < entries.size(); ++s) {
    const std::string strain = header[s + 1];
    std::map<std::string, std::string> proteins = sequences_by_id(input + "/" + entries[s]);
    std::string expected;
    size_t core = 0;
    for (size_t r = 1; r < table.size(); ++r) {
      if (std::count(table[r].begin() + 1, table[r].end(), "-") > 0) continue;
      if (table[r].size() != entries.size() + 1) continue;
      std::string seq = proteins[table[r][s + 1]];
      if (!seq.empty() && seq.back() == '*') seq.pop_back();
      expected += seq;
      ++core;
    }
    EXPECT_GT(core, 2u);
    EXPECT_EQ(aligned[s].name, strain);
    std::string residues = aligned[s].sequence;
    residues.erase(std::remove(residues.begin(), residues.end(), '-'), residues.end());
    EXPECT_EQ(residues, expected) << strain;
  }
}

// report.html of a finished run in Chromium: loaded without a console message or a failed load,
// nothing fetched, the matrix, the tree and the two plots decoded and on screen, the run said to
// have finished, every link leading to a file or folder of the run folder and every output
// linked; and its screenshot taken.
void expect_page_opens(const std::string& run, const std::string& scratch) {
  PageProbe probe = probe_page(run + "/report.html", scratch);
  ASSERT_TRUE(probe.loaded) << probe.failure;
  for (const std::string& line : probe.console) ADD_FAILURE() << "console: " << line;
  for (const std::string& error : probe.errors) ADD_FAILURE() << "error event: " << error;
  for (const std::string& url : probe.resources) {
    EXPECT_EQ(url.rfind("data:", 0), 0u) << "fetched " << url;
  }
  EXPECT_EQ(probe.images.size(), 4u);
  for (const ImageOnScreen& image : probe.images) {
    EXPECT_GT(image.natural_width, 0) << "a figure that does not decode";
    EXPECT_GT(image.width, 100);
    EXPECT_GT(image.height, 50);
  }
  EXPECT_EQ(probe.state, "This run finished without failures.");
  std::set<std::string> linked;
  for (const std::string& href : probe.links) {
    ASSERT_EQ(href.rfind("./", 0), 0u) << href;
    std::string name;
    for (size_t i = 2; i < href.size(); ++i) {
      if (href[i] == '%' && i + 2 < href.size()) {
        name.push_back(static_cast<char>(std::stoi(href.substr(i + 1, 2), nullptr, 16)));
        i += 2;
      } else {
        name.push_back(href[i]);
      }
    }
    EXPECT_TRUE(exists(run + "/" + name)) << href;
    if (!name.empty() && name.back() == '/') name.pop_back();
    linked.insert(name);
  }
  for (const std::string& entry : list(run)) {
    if (entry[0] != '.') {
      EXPECT_TRUE(linked.count(entry)) << entry << " is not linked";
    }
  }
  RunResult shot = screenshot(run + "/report.html", scratch + "/report.png", 1280, 2200, scratch);
  EXPECT_EQ(shot.status, 0) << shot.err;
  EXPECT_EQ(read_file(scratch + "/report.png").substr(1, 3), "PNG");
}

TEST(CoreTreeRun, TheBundledExampleWithTheRealToolsGivesTheKnownSisters) {
  const std::string input = std::string(PANRBH_EXAMPLES) + "/buchnera4";
  const std::vector<std::string> strains = {"BuchAPS", "BuchBp", "BuchCc", "BuchSg"};
  ScratchDir dir;
  // The shared run of the example, resumed with --core-tree: its searches are reused, and the
  // alignments, the tree and every output are made; every check below reads them.
  copy_example_run(example_run(), dir / "run");
  RunResult run = run_panrbh(
      {"--resume", "--core-tree", input, "makeblastdb", "blastp", "50", "70"}, dir / "run");
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const std::string regrouped = read_file(dir / "run/PG_50_70.txt");
  size_t core = 0;
  for (const std::string& line : lines_of(regrouped)) core += line.rfind("4CG", 0) == 0 ? 1 : 0;
  EXPECT_NE(run.err.find("\n  core tree: " + std::to_string(core) + " core groups, " +
                         std::to_string(core) +
                         " aligned, 0 reused, 0 failed; tree of 4 strains "
                         "from "),
            std::string::npos)
      << run.err;

  {
    SCOPED_TRACE("Biopython reads the alignment, the tree and the reference FASTA");
    const std::string python = python_with("Bio");
    ASSERT_FALSE(python.empty()) << "python3 with Biopython is missing (scripts/deps.sh)";
    RunResult r =
        run_program({python, "-c", kBiopythonReport, "core_gene_alignment.aln",
                     "core_gene_tree.newick", "pan_genome_reference.fa", "BuchAPS", "BuchSg"},
                    dir / "run");
    ASSERT_EQ(r.status, 0) << r.err;
    // BuchAPS and BuchSg are each other's closest relatives: the split {BuchAPS, BuchSg} |
    // {BuchBp, BuchCc} is in the unrooted tree.
    // The reference FASTA: a record per row, the first one named by the row's label and its
    // first member's header line.
    const auto table = table_rows(regrouped);
    std::string first_header;
    for (const std::string& line : lines_of(read_file(input + "/BuchAPS.fasta"))) {
      if (line.rfind(">" + table[1][1] + " ", 0) == 0) first_header = line.substr(1);
    }
    EXPECT_EQ(r.out, "alignment " + joined(strains) + "\nlengths 1\nleaves " + joined(strains) +
                         "\nsplit True\nreference " + std::to_string(table.size() - 1) + " " +
                         table[1][0] + " " + first_header + "\n");
  }
  {
    SCOPED_TRACE("the alignment holds every core protein, in row order");
    std::vector<std::string> entries;
    for (const std::string& s : strains) entries.push_back(s + ".fasta");
    expect_rows_are_the_core_proteins(dir / "run", input, entries);
  }
  {
    SCOPED_TRACE("Chromium opens report.html: every figure on screen, nothing on the console");
    if (chromium_path().empty()) {
      ADD_FAILURE() << "chromium is missing (scripts/deps.sh installs it)";
    } else {
      expect_page_opens(dir / "run", dir.path());
    }
  }
  {
    SCOPED_TRACE("rsvg-convert renders the picture");
    RunResult r =
        run_program({"rsvg-convert", "-o", "tree.png", "core_gene_tree.svg"}, dir / "run");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(dir / "run/tree.png").substr(1, 3), "PNG");
  }
  {
    SCOPED_TRACE("without --core-tree the same tables, extra outputs and standard output");
    // The finished searches of the run are reused, so the second run takes seconds. The copy
    // keeps the modification times, which the records of the finished outputs hold.
    RunResult copy = run_program({"cp", "-a", "run", "plain"}, dir.path());
    ASSERT_EQ(copy.status, 0) << copy.err;
    for (const char* tree_file :
         {"core_gene_alignment.aln", "core_gene_tree.newick", "core_gene_tree.svg", "tree.png"}) {
      fs::remove(dir / ("plain/" + std::string(tree_file)));
    }
    RunResult plain =
        run_panrbh({"--resume", input, "makeblastdb", "blastp", "50", "70"}, dir / "plain");
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.out, run.out);
    EXPECT_NE(plain.err.find("searches: 12 needed, 0 run, 12 reused"), std::string::npos);
    EXPECT_EQ(plain.err.find("core tree"), std::string::npos);
    for (const char* file :
         {"PG.tab.txt", "PG_50_70.txt", "gene_presence_absence.csv", "gene_presence_absence.Rtab",
          "summary_statistics.txt", "pangenome_frequency.svg", "pangenome_accumulation.svg",
          "pan_genome_reference.fa"}) {
      EXPECT_EQ(read_file(dir / ("plain/" + std::string(file))),
                read_file(dir / ("run/" + std::string(file))))
          << file;
    }
    EXPECT_FALSE(exists(dir / "plain/core_gene_tree.newick"));
  }
}

TEST(CoreTreeRun, AwkwardStrainNamesInAnotherOrderSurviveAndKeepTheSplit) {
  // The first 40 proteins of each strain of the example (eight core groups), under names with
  // blanks, quotes, parentheses, brackets, commas, colons and a semicolon, whose byte order puts
  // the strains in another order than the example's.
  const std::vector<std::pair<std::string, std::string>> renamed = {
      {"BuchSg", "A Sg, 'Schizaphis' (graminum)"},
      {"BuchCc", "B Cc: Cinara [cedri]"},
      {"BuchAPS", "C APS (Acyrthosiphon);pisum"},
      {"BuchBp", "D \"Bp\" Baizongia"},
  };
  ScratchDir dir;
  make_dir(dir / "in");
  make_dir(dir / "run");
  std::vector<std::string> names, entries;
  for (const auto& [original, name] : renamed) {
    std::string text =
        read_file(std::string(PANRBH_EXAMPLES) + "/buchnera4/" + original + ".fasta");
    size_t end = 0;
    for (int i = 0; i <= 40 && end != std::string::npos; ++i) end = text.find('>', end + 1);
    write_file(dir / ("in/" + name + ".fasta"), text.substr(0, end));
    names.push_back(name);
    entries.push_back(name + ".fasta");
  }
  RunResult run =
      run_panrbh({"--core-tree", "../in", "makeblastdb", "blastp", "50", "70"}, dir / "run");
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(table_rows(read_file(dir / "run/PG_50_70.txt")).front(),
            (std::vector<std::string>{"UID", names[0], names[1], names[2], names[3]}));
  expect_rows_are_the_core_proteins(dir / "run", dir / "in", entries);

  // Biopython reads the alignment's names unchanged; it cannot read a quote inside a quoted
  // Newick name, so DendroPy reads the tree.
  const std::string python = python_with("Bio");
  ASSERT_FALSE(python.empty()) << "python3 with Biopython is missing (scripts/deps.sh)";
  RunResult bio = run_program(
      {python, "-c",
       "import sys\nfrom Bio import AlignIO\n"
       "print('|'.join(sorted(r.description for r in AlignIO.read(sys.argv[1], 'fasta'))))",
       "core_gene_alignment.aln"},
      dir / "run");
  EXPECT_EQ(bio.out, joined(names) + "\n") << bio.err;
  const std::string dendropy = python_with("dendropy");
  ASSERT_FALSE(dendropy.empty()) << "python3 with DendroPy is missing (scripts/deps.sh)";
  RunResult tree = run_program({dendropy, "-c", kDendropyReport, "core_gene_tree.newick",
                                renamed[0].second, renamed[2].second},
                               dir / "run");
  EXPECT_EQ(tree.out, "leaves " + joined(names) + "\nsplit True\n")
      << tree.err << read_file(dir / "run/core_gene_tree.newick");
  const std::string newick = read_file(dir / "run/core_gene_tree.newick");
  EXPECT_NE(newick.find("'A Sg, ''Schizaphis'' (graminum)'"), std::string::npos) << newick;
}

TEST(CoreTreeRun, AnAlignerThatSwapsRowNamesFailsTheGroupsItDamaged) {
  // The first 30 proteins of three strains of the example, and Kalign behind a wrapper that
  // swaps the names of the first two rows of its answer.
  ScratchDir dir;
  make_dir(dir / "in");
  make_dir(dir / "run");
  for (const char* strain : {"BuchAPS", "BuchBp", "BuchSg"}) {
    std::string text = read_file(std::string(PANRBH_EXAMPLES) + "/buchnera4/" + strain + ".fasta");
    size_t end = 0;
    for (int i = 0; i <= 30 && end != std::string::npos; ++i) end = text.find('>', end + 1);
    write_file(dir / ("in/" + std::string(strain) + ".fasta"), text.substr(0, end));
  }
  write_file(dir / "swapping-kalign",
             "#!/bin/sh\nkalign \"$@\" || exit\nfor out; do :; done\n"
             "sed -i 's/^>s0$/>tmp/; s/^>s1$/>s0/; s/^>tmp$/>s1/' \"$out\"\n");
  ASSERT_EQ(run_program({"chmod", "+x", "swapping-kalign"}, dir.path()).status, 0);
  RunResult run = run_panrbh({"--core-tree", "--kalign", dir / "swapping-kalign", "../in",
                              "makeblastdb", "blastp", "50", "70"},
                             dir / "run");
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  // Every core group fails (no two of their proteins are one), each with a line that names
  // the strain whose row is not its protein.
  const std::string core_tree_line = "\n  core tree: ";
  const size_t at = run.err.find(core_tree_line);
  ASSERT_NE(at, std::string::npos) << run.err;
  const std::string summary = run.err.substr(
      at + core_tree_line.size(), run.err.find('\n', at + 1) - at - core_tree_line.size());
  const size_t groups = std::stoul(summary);
  EXPECT_GT(groups, 2u);
  EXPECT_EQ(summary, std::to_string(groups) + " core groups, 0 aligned, 0 reused, " +
                         std::to_string(groups) + " failed; no tree");
  size_t lines = 0;
  for (const std::string& line : lines_of(run.out)) {
    if (line.rfind("coreTreeErr: align 3CG", 0) != 0) continue;
    ++lines;
    EXPECT_NE(line.find(": the aligned row of Buch"), std::string::npos) << line;
  }
  EXPECT_EQ(lines, groups) << run.out;
  for (const char* file :
       {"core_gene_alignment.aln", "core_gene_tree.newick", "core_gene_tree.svg"}) {
    EXPECT_FALSE(exists(dir / ("run/" + std::string(file)))) << file;
  }
}

const char* const kTreeFiles[] = {"core_gene_alignment.aln", "core_gene_tree.newick",
                                  "core_gene_tree.svg"};

TEST(CoreTreeRun, CtrlCDuringTheAlignmentsKeepsTheFinishedOnesForResume) {
  // tiny3 has eleven core groups; the aligner stand-in hangs on the last three, so the first
  // eight have finished when the three take the three slots.
  ToolRig rig;
  for (const char* file : kTreeFiles) write_file(rig.run() + "/" + file, "an earlier run's\n");
  const std::vector<std::string> tree_options = {"--core-tree",
                                                 "--aligner",
                                                 "mafft",
                                                 "--mafft",
                                                 fake_tool("mafft_stub"),
                                                 "--fasttree",
                                                 fake_tool("fasttree_stub")};
  LaunchOptions opt;
  opt.args = rig.args(tree_options);
  opt.args.insert(opt.args.begin(), "--progress=1");
  opt.cwd = rig.run();
  opt.env = rig.env("real");
  opt.env.push_back("PANRBH_MAFFT_HANG=3CG0009 3CG0010 3CG0011");
  opt.out_path = rig.path("out.txt");
  opt.err_path = rig.path("err.txt");
  const std::string partial = rig.run() + "/.panrbh/partial";
  {
    Launched run(opt);
    ASSERT_TRUE(wait_until([&] { return rig.calls("mafft").size() == 11; }, 120))
        << read_file(rig.path("err.txt"));
    // Each hanging aligner has written half a record.
    ASSERT_TRUE(wait_until(
        [&] {
          size_t half = 0;
          for (const std::string& name : list(partial)) {
            if (name.size() > 4 && name.substr(name.size() - 4) == ".aln") {
              half += read_file(partial + "/" + name).empty() ? 0 : 1;
            }
          }
          return half == 3;
        },
        10));
    // The progress line counts the alignments like the searches.
    ASSERT_TRUE(wait_until(
        [&] {
          return read_file(rig.path("err.txt")).find("alignments: 8/11 done, 0 failed, ") !=
                 std::string::npos;
        },
        10));
    kill(run.pid(), SIGINT);
    ASSERT_EQ(run.wait(30), 130) << read_file(rig.path("err.txt"));
  }
  for (pid_t pid : rig.pids()) EXPECT_FALSE(process_alive(pid)) << pid;
  EXPECT_EQ(list(partial), std::vector<std::string>{});
  EXPECT_FALSE(exists(rig.run() + "/.panrbh/tmp"));
  std::vector<std::string> kept;
  for (int g = 1; g <= 8; ++g) kept.push_back("3CG000" + std::to_string(g) + ".aln");
  EXPECT_EQ(list(rig.run() + "/.panrbh/core_tree"), kept);
  // A run that did not finish leaves the earlier run's outputs as they were.
  for (const char* file : kTreeFiles) {
    EXPECT_EQ(read_file(rig.run() + "/" + file), "an earlier run's\n") << file;
  }
  const std::string out = read_file(rig.path("out.txt"));
  EXPECT_EQ(out.find("main over"), std::string::npos) << out;
  const std::string err = read_file(rig.path("err.txt"));
  EXPECT_NE(err.find("panrbh: interrupted by SIGINT during the alignments stage; finished "
                     "alignments are kept (run again with --resume to reuse them)\n"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("  core tree: 11 core groups, 8 aligned, 0 reused, 0 failed, 3 stopped; "
                     "no tree\n"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("  run: interrupted by SIGINT, exit status 130\n"), std::string::npos);

  // Resumed: only the three stopped groups are aligned, and the tree is made.
  write_file(rig.log(), "");
  // What the tools of a killed run left in their temporary folder goes when the next starts.
  make_dir(rig.run() + "/.panrbh/tmp/mafft.left");
  write_file(rig.run() + "/.panrbh/tmp/mafft.left/pre", ">s0\nMK\n");
  opt.args = rig.args({"--resume", "--core-tree", "--aligner", "mafft", "--mafft",
                       fake_tool("mafft_stub"), "--fasttree", fake_tool("fasttree_stub")});
  opt.env = rig.env("real");
  Launched resumed(opt);
  ASSERT_EQ(resumed.wait(120), 0) << read_file(rig.path("err.txt"));
  EXPECT_EQ(rig.calls("blastp").size(), 0u);
  std::vector<std::string> aligned;
  for (const std::string& call : rig.calls("mafft")) {
    aligned.push_back(call.substr(call.rfind("core_tree.") + 10, 7));
  }
  std::sort(aligned.begin(), aligned.end());
  EXPECT_EQ(aligned, (std::vector<std::string>{"3CG0009", "3CG0010", "3CG0011"}));
  EXPECT_EQ(rig.calls("fasttree").size(), 1u);
  EXPECT_FALSE(exists(rig.run() + "/.panrbh/tmp"));
  EXPECT_NE(read_file(rig.path("err.txt"))
                .find("  core tree: 11 core groups, 3 aligned, 8 reused, 0 failed; tree of 3 "
                      "strains from "),
            std::string::npos)
      << read_file(rig.path("err.txt"));
  // The stand-in's ladder (0.1, 0.2, 0.05, 0.3 per variable column), its lengths per column of
  // the whole alignment.
  EXPECT_EQ(read_file(rig.run() + "/core_gene_tree.newick"),
            "((BuchBp:0.06970224897054166,BuchCc:0.1394044979410833):0.03485112448527083,"
            "BuchSg:0.20910674691162498);\n");

  // With two strains there is no tree, and the tree files beside the new tables are none rather
  // than the earlier run's.
  fs::remove(rig.input() + "/BuchSg.fasta");
  Launched two(opt);
  ASSERT_EQ(two.wait(120), 0) << read_file(rig.path("err.txt"));
  const std::string two_err = read_file(rig.path("err.txt"));
  EXPECT_NE(two_err.find("panrbh: core tree: fewer than three strains, so no tree is made\n"),
            std::string::npos)
      << two_err;
  EXPECT_NE(two_err.find("  core tree: none (fewer than three strains)\n"), std::string::npos);
  for (const char* file : kTreeFiles) EXPECT_FALSE(exists(rig.run() + "/" + file)) << file;
}

}  // namespace
}  // namespace panrbh::testing
