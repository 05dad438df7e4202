// The core-tree stage in a run folder, with stand-ins for the aligner and the tree program: which
// groups reach the aligner and with what input, the joined alignment and the tree files, what
// --resume reuses, and how a failure or a run without core groups ends.
#include "tree/core_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/fasta.h"
#include "core/run_plan.h"
#include "support/run_rig.h"
#include "tree/alignment.h"
#include "tree/core_tree_rig.h"

namespace panrbh::testing {
namespace {

// These tests run the whole stage in a scratch run folder, with one fake runner answering for both
// the aligner and the tree program. Each test writes strain files and a table into the rig, then
// calls run_core_tree(), which aligns the core groups and afterwards infers the tree. Results are
// read from three places: the calls and inputs the fake recorded, the files in the staging folder,
// and the finished alignments and records kept below .panrbh. Those kept files are what a later
// run with --resume draws on, so such runs must use the same rig.
TEST(CoreTreeStage, AlignsEachCoreGroupOnceAndJoinsThemInRowOrder) {
  FakeTreeTools tools;
  RunRig rig(rig_options(""), &tools);
  add_three_strains(rig);
  write_table(rig, kTable);

  StageResult r = run_core_tree(rig);
  // The stage's coreTreeErr lines go to standard output and its plain messages to standard error,
  // so a run without trouble leaves both empty.
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.written, (std::vector<std::string>{"core_gene_alignment.aln", "core_gene_tree.newick",
                                                 "core_gene_tree.svg"}));
  // 76 is 4 + 72: the first group's longest protein is MKVL, and the second's is the 70 shared
  // residues with WW behind them.
  EXPECT_EQ(r.summary,
            "2 core groups, 2 aligned, 0 reused, 0 failed; tree of 3 strains from 76 "
            "columns");
  // The aligner sees the proteins under generated names in strain order, without the final '*'.
  EXPECT_EQ(tools.aligner_inputs(),
            (std::map<std::string, std::string>{
                {"3CG0001", ">s0\nMKV\n>s1\nMKVL\n>s2\nMK\n"},
                {"3CG0002", ">s0\n" + wrapped(kSeventy) + ">s1\n" + wrapped(kSeventy + "W") +
                                ">s2\n" + wrapped(kSeventy + "WW")}}));
  // Kalign, one thread, protein; it reads the group's input and writes the alignment's
  // temporary file; its temporary files go below the run folder, which is there while it runs
  // and gone when the stage has ended.
  const std::vector<Argv> calls = tools.calls();
  // Two alignments and one tree. The loop below picks the aligner's calls by program name, not by
  // their place in the list.
  ASSERT_EQ(calls.size(), 3u);
  for (const Argv& call : calls) {
    if (call[0] != "kalign") continue;
    // Checked first, since the lines below read arguments up to index 8.
    ASSERT_EQ(call.size(), 9u);
    EXPECT_EQ(Argv(call.begin(), call.begin() + 6),
              (Argv{"kalign", "-n", "1", "--type", "protein", "-i"}));
    EXPECT_EQ(call[7], "-o");
    EXPECT_EQ(call[6].substr(call[6].size() - 3), ".fa");
    EXPECT_EQ(call[8].substr(call[8].size() - 4), ".aln");
    // Input and output share one path up to the suffix, so the files of one group cannot be mixed
    // up with those of the other.
    EXPECT_EQ(call[6].substr(0, call[6].size() - 3), call[8].substr(0, call[8].size() - 4));
  }
  // The path is made canonical because it is compared as text with the TMPDIR the aligner got; a
  // symbolic link on the way to the run folder would otherwise make them differ.
  const std::string tmp = std::filesystem::canonical(rig.run_dir()).string() + "/.panrbh/tmp";
  // One entry for each aligner call. The fake adds " (missing)" to a folder that is not there, so
  // equality also shows that the folder stood while the aligner ran.
  EXPECT_EQ(tools.tmp_seen(), (std::vector<std::string>{tmp, tmp}));
  EXPECT_FALSE(exists(tmp));
  // The groups joined in row order under the strain names, 60 columns a line; the tree program
  // gets the same rows under the generated names.
  const std::vector<std::string> rows = {"MKV-" + kSeventy + "--", "MKVL" + kSeventy + "W-",
                                         "MK--" + kSeventy + "WW"};
  EXPECT_EQ(read_file(staged(rig) + "/core_gene_alignment.aln"),
            ">A\n" + wrapped(rows[0]) + ">B\n" + wrapped(rows[1]) + ">C\n" + wrapped(rows[2]));
  // Gaps aside, no column here holds two different residues. With no variable column to pick, the
  // tree program gets all 76.
  EXPECT_EQ(tools.tree_inputs(),
            std::vector<std::string>{">s0\n" + wrapped(rows[0]) + ">s1\n" + wrapped(rows[1]) +
                                     ">s2\n" + wrapped(rows[2])});
  // All columns were given, so the branch lengths stay as the tree program wrote them: 0.1 is
  // still 0.1.
  EXPECT_EQ(read_file(staged(rig) + "/core_gene_tree.newick"), "((A:0.1,B:0.2):0.05,C:0.3);\n");
  const std::string svg = read_file(staged(rig) + "/core_gene_tree.svg");
  EXPECT_NE(svg.find("<title>Core-genome tree of 3 strains</title>"), std::string::npos);
  EXPECT_NE(svg.find("FastTree on 2 core genes, 76 aligned columns, none variable"),
            std::string::npos);
  // Inputs in the making are gone; each alignment and the tree are kept with their record.
  EXPECT_EQ(list(rig.run_dir() + "/.panrbh/partial"), std::vector<std::string>{});
  EXPECT_EQ(list(rig.run_dir() + "/.panrbh/core_tree"),
            (std::vector<std::string>{"3CG0001.aln", "3CG0002.aln", "tree.newick"}));
  EXPECT_EQ(list(rig.run_dir() + "/.panrbh/done/core_tree"),
            (std::vector<std::string>{"3CG0001", "3CG0002", "tree"}));
}

TEST(CoreTreeStage, AProteinInTwoCoreGroupsIsAlignedInBoth) {
  FakeTreeTools tools;
  RunRig rig(rig_options(""), &tools);
  add_three_strains(rig);
  // a1 stands in both rows, so its sequence must go into both inputs. A lookup from protein to a
  // single group would leave the second group without its s0.
  write_table(rig,
              "UID\tA\tB\tC\t\n"
              "3CG0001\ta1\tb1\tc1\t\n"
              "3CG0002\ta1\tb3\tc3\t\n");
  StageResult r = run_core_tree(rig);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(tools.aligner_inputs()["3CG0002"],
            ">s0\nMKV\n>s1\n" + wrapped(kSeventy + "W") + ">s2\n" + wrapped(kSeventy + "WW"));
}

TEST(CoreTreeStage, TheTreeProgramGetsTheVariableColumnsAndItsLengthsAreScaledBack) {
  FakeTreeTools tools;
  RunRig rig(rig_options(""), &tools);
  rig.add_strain("A", ">a1\nMKVA\n");
  rig.add_strain("B", ">b1\nMRVA\n");
  rig.add_strain("C", ">c1\nMRVG\n");
  write_table(rig, "UID\tA\tB\tC\t\n3CG0001\ta1\tb1\tc1\t\n");
  // An aligner that answers in lower case is taken at its word.
  tools.aligner_output["3CG0001"] = ">s0\nmkva\n>s1\nmrva\n>s2\nmrvg\n";
  StageResult r = run_core_tree(rig);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.summary,
            "1 core groups, 1 aligned, 0 reused, 0 failed; tree of 3 strains from 4 columns");
  // The alignment file holds every column; the tree program only the two where strains differ.
  EXPECT_EQ(read_file(staged(rig) + "/core_gene_alignment.aln"), ">A\nmkva\n>B\nmrva\n>C\nmrvg\n");
  EXPECT_EQ(tools.tree_inputs(), std::vector<std::string>{">s0\nka\n>s1\nra\n>s2\nrg\n"});
  // Its lengths (0.1, 0.2, 0.05, 0.3 per variable column) are per column of the whole alignment.
  EXPECT_EQ(read_file(staged(rig) + "/core_gene_tree.newick"), "((A:0.05,B:0.1):0.025,C:0.15);\n");
  const std::string svg = read_file(staged(rig) + "/core_gene_tree.svg");
  EXPECT_NE(svg.find("FastTree on 1 core genes, 4 aligned columns (2 variable)"), std::string::npos)
      << svg;
}

TEST(CoreTreeStage, ResumeReusesWhatStillMatchesAndRerunsWhatChanged) {
  FakeTreeTools tools;
  RunRig rig(rig_options(""), &tools);
  add_three_strains(rig);
  write_table(rig, kTable);
  // This first run fills the store of kept alignments, the tree and their records, which the steps
  // below reuse or replace.
  ASSERT_EQ(run_core_tree(rig).out, "");

  // One step of a chain: the steps share a run folder, and each starts from the files and records
  // the one before it left. Their order therefore matters. The last two fields say what must run
  // again: the groups that go to the aligner, and whether the tree program is called.
  struct Step {
    const char* name;
    std::function<void()> change;  // to the inputs
    std::function<void(Options&)> options;
    std::set<std::string> aligned;
    bool tree_run;
  };
  auto resume = [](Options& o) { o.resume = true; };
  const std::vector<Step> steps = {
      {"nothing changed", [] {}, resume, {}, false},
      {"a sequence of one core group",
       [&] {
         // c1 turns from MK into MR. Only 3CG0001 holds it, so 3CG0002 is reused, but the joined
         // alignment differs and the tree is made again.
         write_file(rig.input_dir() + "/C.fasta",
                    ">c4 alone\nW\n>c1\nMR\n>c3\n" + kSeventy + "WW\n");
       },
       resume,
       {"3CG0001"},
       true},
      {"a member of a core group in the table",
       [&] {
         // c3 and c4 change places. 3CG0002 now has another protein for strain C, though no strain
         // file changed in this step.
         write_table(rig,
                     "UID\tA\tB\tC\t\n"
                     "3CG0001\ta1\tb1\tc1\t\n"
                     "2CG0001\ta2\tb2\t-\t\n"
                     "3CG0002\ta3\tb3\tc4\t\n"
                     "1CG0001\t-\t-\tc3\t\n");
       },
       resume,
       {"3CG0002"},
       true},
      {"a group that leaves the core changes nothing else",
       [&] {
         // The edit starts from the first table and takes c3 out of 3CG0002, so strain C no longer
         // has a member there. From this step to the end of the list 3CG0001 is the only core
         // group, which is why the later steps expect no other label.
         std::string table = kTable;
         table.replace(table.find("\tc3\t"), 4, "\t-\t");
         write_table(rig, table);
       },
       resume,
       {},
       true},
      // The same alignment again: the tree program's input is the same, so its tree stands.
      {"the aligner's path",
       [] {},
       [](Options& o) { o.resume = true, o.kalign = "/opt/kalign"; },
       {"3CG0001"},
       false},
      {"the aligner",
       [] {},
       [](Options& o) { o.resume = true, o.aligner = Aligner::Mafft; },
       {"3CG0001"},
       false},
      {"the tree program's path",
       [] {},
       [](Options& o) { o.resume = true, o.fasttree = "/opt/fasttree"; },
       {"3CG0001"},
       true},
      {"without --resume", [] {}, [](Options&) {}, {"3CG0001"}, true},
  };
  // A step's options apply to that step alone. The step with another tree program is thus back on
  // the default Kalign, while the kept alignment came from MAFFT, and so 3CG0001 is aligned again
  // there too.
  for (const Step& step : steps) {
    // Forgets the calls recorded so far; without this the labels and tree inputs of earlier steps
    // would be counted in this one.
    tools.clear();
    step.change();
    StageResult r = run_core_tree(rig, step.options);
    EXPECT_EQ(r.out, "") << step.name;
    EXPECT_EQ(tools.aligned(), step.aligned) << step.name;
    EXPECT_EQ(tools.tree_inputs().size(), step.tree_run ? 1u : 0u) << step.name;
    // The staged tree must stand after a step that reuses it as well as after one that makes it.
    EXPECT_TRUE(exists(staged(rig) + "/core_gene_tree.newick")) << step.name;
  }
  // Back to the first table: the group that changed twice is aligned again; then everything,
  // the tree too, is reused.
  tools.clear();
  // Only the table goes back; C.fasta keeps its changed c1. The kept alignment of 3CG0001 was
  // already made with that sequence and is reused, while the one of 3CG0002 was made with c4 and
  // no longer fits.
  write_table(rig, kTable);
  run_core_tree(rig, resume);
  EXPECT_EQ(tools.aligned(), std::set<std::string>{"3CG0002"});
  // Taken after the tree was last made, to compare with what the run that reuses it delivers.
  const std::string newick = read_file(staged(rig) + "/core_gene_tree.newick");
  tools.clear();
  StageResult again = run_core_tree(rig, resume);
  EXPECT_TRUE(tools.calls().empty());
  EXPECT_EQ(again.summary,
            "2 core groups, 0 aligned, 2 reused, 0 failed; tree of 3 strains from "
            "76 columns (reused)");
  EXPECT_EQ(read_file(staged(rig) + "/core_gene_tree.newick"), newick);
}

TEST(CoreTreeStage, SaysInOneLineWhyThereIsNoTree) {
  struct Case {
    const char* name;
    std::vector<std::string> strains;
    std::string table;
    std::string err;
    std::string summary;
  };
  // In the first case the one group is held by both strains, so only the number of strains rules
  // the tree out. In the second, each group lacks one of the three.
  const std::vector<Case> cases = {
      {"two strains",
       {"A", "B"},
       "UID\tA\tB\t\n2CG0001\ta1\tb1\t\n",
       "panrbh: core tree: fewer than three strains, so no tree is made\n",
       "none (fewer than three strains)"},
      {"no group held by all",
       {"A", "B", "C"},
       "UID\tA\tB\tC\t\n2CG0001\ta1\tb1\t-\t\n2CG0002\t-\tb2\tc1\t\n",
       "panrbh: core tree: no group is held by every strain, so no tree is made\n",
       "none (no group is held by every strain)"},
      {"header only",
       {"A", "B", "C"},
       "UID\tA\tB\tC\t\n",
       "panrbh: core tree: no group is held by every strain, so no tree is made\n",
       "none (no group is held by every strain)"},
  };
  for (const Case& c : cases) {
    FakeTreeTools tools;
    RunRig rig(rig_options(""), &tools);
    for (const std::string& s : c.strains) rig.add_strain(s, ">" + s + "1\nMK\n");
    write_table(rig, c.table);
    StageResult r = run_core_tree(rig);
    // Having no tree to make is no failure: no coreTreeErr line appears, and the reason goes to
    // standard error and into the summary.
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
    EXPECT_EQ(r.summary, c.summary) << c.name;
    EXPECT_TRUE(tools.calls().empty()) << c.name;
    EXPECT_TRUE(r.written.empty()) << c.name;
    EXPECT_EQ(list(staged(rig)), std::vector<std::string>{"PG_50_70.txt"}) << c.name;
    // The stage must decide before it creates anything: no folder for partial files, kept
    // alignments or records appears beside the tables.
    EXPECT_EQ(list(rig.run_dir() + "/.panrbh"), std::vector<std::string>{"tables"}) << c.name;
  }
}

TEST(CoreTreeStage, AFailureIsReportedAndLeavesNoTree) {
  struct Case {
    const char* name;
    // Runs after the strain files and the table are written, so it can overwrite an input as well
    // as set a tool's answer.
    std::function<void(FakeTreeTools&, RunRig&)> arrange;
    // An '@' stands for the rig's input folder, whose path is known only once the rig exists.
    std::string out;
    std::string err;
    // True where only the tree program fails: the joined alignment is written before that
    // program's answer counts, and it stays.
    bool alignment_written;
    std::vector<std::string> kept;  // under .panrbh/core_tree
    std::string summary;            // the counts: every group once, a failed one as failed
  };
  // A tool that exits with an error is reported on both streams. One that exits with 0 but gives
  // an unusable answer gets only the coreTreeErr line, followed on standard error by the count
  // when it was an aligner. In every case with one bad group the other is still aligned and kept.
  const std::vector<Case> cases = {
      {"the aligner fails",
       [](FakeTreeTools& t, RunRig&) { t.aligner_status["3CG0002"] = 1; },
       "coreTreeErr: align 3CG0002: exit status 1\n",
       "panrbh: alignment 3CG0002 failed: exit status 1\n"
       "panrbh: core tree: 1 of 2 alignments failed, so no tree is made\n",
       false,
       {"3CG0001.aln"},
       "2 core groups, 1 aligned, 0 reused, 1 failed; no tree"},
      {"the aligner leaves out a sequence",
       [](FakeTreeTools& t, RunRig&) { t.aligner_output["3CG0001"] = ">s0\nMK\n>s2\nMK\n"; },
       "coreTreeErr: align 3CG0001: 2 aligned sequences for 3 written\n",
       "panrbh: core tree: 1 of 2 alignments failed, so no tree is made\n",
       false,
       {"3CG0002.aln"},
       "2 core groups, 1 aligned, 0 reused, 1 failed; no tree"},
      {"the aligner gives rows of two widths",
       [](FakeTreeTools& t, RunRig&) {
         // MK is not B's protein MKVL either, but the widths are compared first and so give the
         // message.
         t.aligner_output["3CG0001"] = ">s0\nMKV\n>s1\nMK\n>s2\nMKV\n";
       },
       "coreTreeErr: align 3CG0001: aligned sequences differ in length (3 and 2)\n",
       "panrbh: core tree: 1 of 2 alignments failed, so no tree is made\n",
       false,
       {"3CG0002.aln"},
       "2 core groups, 1 aligned, 0 reused, 1 failed; no tree"},
      {"the aligner swaps two rows' names",
       [](FakeTreeTools& t, RunRig&) {
         // Both rows are wrong, and B is the one named because its record comes first in the
         // aligner's output. A's row would have been reported as 4 residues against 3.
         t.aligner_output["3CG0001"] = ">s1\nMKV-\n>s0\nMKVL\n>s2\nMK--\n";
       },
       "coreTreeErr: align 3CG0001: the aligned row of B holds 3 residues, its protein 4\n",
       "panrbh: core tree: 1 of 2 alignments failed, so no tree is made\n",
       false,
       {"3CG0002.aln"},
       "2 core groups, 1 aligned, 0 reused, 1 failed; no tree"},
      {"the aligner changes a residue",
       [](FakeTreeTools& t, RunRig&) {
         // The widths and the number of residues are right here, so only the comparison residue by
         // residue can notice the I.
         t.aligner_output["3CG0001"] = ">s0\nMKV-\n>s1\nMKVI\n>s2\nMK--\n";
       },
       "coreTreeErr: align 3CG0001: the aligned row of B is not its protein: residue 4 is 'I' "
       "where the protein has 'L'\n",
       "panrbh: core tree: 1 of 2 alignments failed, so no tree is made\n",
       false,
       {"3CG0002.aln"},
       "2 core groups, 1 aligned, 0 reused, 1 failed; no tree"},
      {"the tree program fails",
       [](FakeTreeTools& t, RunRig&) { t.tree_status = 3; },
       "coreTreeErr: infer the tree: exit status 3\n",
       "panrbh: core tree failed: exit status 3\n",
       true,
       {"3CG0001.aln", "3CG0002.aln"},
       "2 core groups, 2 aligned, 0 reused, 0 failed; no tree"},
      {"the tree program's answer names no strain",
       [](FakeTreeTools& t, RunRig&) { t.tree_output = "(x:1,y:1,z:1);\n"; },
       "coreTreeErr: infer the tree: unexpected leaf name \"x\"\n",
       "",
       true,
       {"3CG0001.aln", "3CG0002.aln"},
       "2 core groups, 2 aligned, 0 reused, 0 failed; no tree"},
      {"a core protein missing from its strain file",
       [](FakeTreeTools&, RunRig& rig) {
         // b3 is left out of the file. The stage ends on reading it, before the alignments, so not
         // even the complete group 3CG0001 is aligned, and neither counts as failed.
         write_file(rig.input_dir() + "/B.fasta", ">b1\nMKVL\n>b2\nMA\n");
       },
       "coreTreeErr: read @/B.fasta: protein b3 of group 3CG0002 is not in the file\n",
       "",
       false,
       {},
       "2 core groups, 0 aligned, 0 reused, 0 failed; no tree"},
  };
  for (const Case& c : cases) {
    FakeTreeTools tools;
    RunRig rig(rig_options(""), &tools);
    add_three_strains(rig);
    write_table(rig, kTable);
    c.arrange(tools, rig);
    StageResult r = run_core_tree(rig);
    std::string out = c.out;
    if (size_t at = out.find('@'); at != std::string::npos) out.replace(at, 1, rig.input_dir());
    EXPECT_EQ(r.out, out) << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
    EXPECT_EQ(r.summary, c.summary) << c.name;
    EXPECT_EQ(exists(staged(rig) + "/core_gene_alignment.aln"), c.alignment_written) << c.name;
    EXPECT_FALSE(exists(staged(rig) + "/core_gene_tree.newick")) << c.name;
    EXPECT_FALSE(exists(staged(rig) + "/core_gene_tree.svg")) << c.name;
    // The list must match exactly: the output of a failed group may not be kept, or a later
    // --resume would take it for finished.
    EXPECT_EQ(list(rig.run_dir() + "/.panrbh/core_tree"), c.kept) << c.name;
    EXPECT_EQ(list(rig.run_dir() + "/.panrbh/partial"), std::vector<std::string>{}) << c.name;

    // Nothing of the failure is taken for finished: with --resume and working tools, exactly
    // what was not kept is aligned, and the tree is made.
    tools.heal();
    // heal() resets the planned answers and clear() the recorded calls. Both are needed: without
    // the first the same failure would come again, without the second the first run's labels would
    // show up in aligned().
    tools.clear();
    // Puts back the protein taken out in the last case. For the other cases it writes the same
    // text again, so their kept alignments still match.
    write_three_strains(rig.input_dir());
    r = run_core_tree(rig, [](Options& o) { o.resume = true; });
    EXPECT_EQ(r.out, "") << c.name;
    std::set<std::string> rerun = {"3CG0001", "3CG0002"};
    // "3CG0001.aln" is cut at the dot to the label 3CG0001. Where only the tree program failed
    // both labels go, and the new run must align nothing.
    for (const std::string& file : c.kept) rerun.erase(file.substr(0, file.find('.')));
    EXPECT_EQ(tools.aligned(), rerun) << c.name;
    // The tree program runs once in every case, since none of the failures left a tree that could
    // be reused.
    EXPECT_EQ(tools.tree_inputs().size(), 1u) << c.name;
    EXPECT_TRUE(exists(staged(rig) + "/core_gene_tree.svg")) << c.name;
  }
}

TEST(CoreTreeStage, ToolsAreLookedUpBeforeTheRun) {
  ScratchDir dir;
  write_file(dir / "not-executable", "#!/bin/sh\n");
  // A folder usually carries execute permission, so a check of that permission alone would accept
  // it as a program.
  make_dir(dir / "folder");
  struct Case {
    const char* name;
    bool core_tree;
    std::string aligner, fasttree;  // Kalign's path, or MAFFT's where it says "mafft:"
    std::string missing;            // empty: both can be started
  };
  // A bare name is searched on PATH and a name with a slash is taken as a path, and the two get
  // different messages. Each message names the package and the option of the very tool that is
  // missing. In the first case neither tool exists, but without --core-tree that does not matter.
  const std::vector<Case> cases = {
      {"no --core-tree", false, "no-such-aligner", "no-such-tree-program", ""},
      {"both found, on PATH and by path", true, "sh", "/bin/sh", ""},
      {"aligner not on PATH", true, "no-such-aligner", "sh",
       "--core-tree needs no-such-aligner, which is not found on PATH (install the "
       "Debian package kalign, or give its path with --kalign PATH)"},
      {"MAFFT not on PATH", true, "mafft:no-such-aligner", "sh",
       "--core-tree needs no-such-aligner, which is not found on PATH (install the "
       "Debian package mafft, or give its path with --mafft PATH)"},
      {"MAFFT missing is no matter with Kalign", true, "sh", "sh", ""},
      {"tree program not a file", true, "sh", dir / "nowhere/fasttree",
       "--core-tree needs " + dir / "nowhere/fasttree" +
           ", which is no executable file (install the Debian package fasttree, or give its "
           "path with --fasttree PATH)"},
      {"not executable", true, "mafft:" + dir / "not-executable", "sh",
       "--core-tree needs " + dir / "not-executable" +
           ", which is no executable file (install the Debian package mafft, or give its path "
           "with --mafft PATH)"},
      {"a folder", true, "sh", dir / "folder",
       "--core-tree needs " + dir / "folder" +
           ", which is no executable file (install the Debian package fasttree, or give its "
           "path with --fasttree PATH)"},
  };
  for (const Case& c : cases) {
    Options options;
    options.core_tree = c.core_tree;
    // With Kalign chosen, MAFFT stays at a name that cannot be found, so every such case also
    // shows that the aligner not chosen is not looked up.
    options.mafft = "no-such-mafft";
    if (c.aligner.rfind("mafft:", 0) == 0) {
      options.aligner = Aligner::Mafft;
      // Cuts off the six characters of "mafft:", leaving the name or path to look up.
      options.mafft = c.aligner.substr(6);
    } else {
      options.kalign = c.aligner;
    }
    options.fasttree = c.fasttree;
    platform::Status missing = core_tree_tools_missing(options);
    EXPECT_EQ(missing.ok(), c.missing.empty()) << c.name;
    // A status that is ok has an empty text, so one comparison serves the cases with and without a
    // missing tool.
    EXPECT_EQ(missing.text(), c.missing) << c.name;
  }
}

}  // namespace
}  // namespace panrbh::testing
