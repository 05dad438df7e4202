// The core-tree stage in a run folder, with stand-ins for the aligner and the tree program: which
// groups reach the aligner and with what input, the joined alignment and the tree files, what
// --resume reuses, and how a failure or a run without core groups ends.
#include "finish/core_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/run_plan.h"
#include "finish/alignment.h"
#include "support/run_rig.h"

namespace panrbh::testing {
namespace {

// The aligner answers by padding every sequence with '-' to the longest; the tree program
// answers with a ladder over s0 .. s<n-1>. Either can be told to answer otherwise.
class FakeTreeTools : public platform::ProcessRunner {
 public:
  // By group label: the aligner's exit status (and then no output), or its output text.
  std::map<std::string, int> aligner_status;
  // This text is written as it stands, with exit status 0, so a test can hand the stage an answer
  // that looks successful but does not fit the input.
  std::map<std::string, std::string> aligner_output;
  // Any other value makes the tree program exit without writing its output file; its input is
  // recorded all the same.
  int tree_status = 0;
  std::string tree_output;  // empty: the ladder

  using ProcessRunner::run;
  // Both tools come through here. A program whose name or path contains "fasttree" is taken for
  // the tree program and any other for the aligner, so a changed path such as /opt/fasttree still
  // works. The lock is held for the whole call, which keeps the records consistent if calls come
  // from several threads.
  platform::ProcessOutcome run(const Argv& argv, const platform::StartOptions& options) override {
    std::lock_guard lock(mu_);
    calls_.push_back(argv);
    // The input file is the last argument of both tools. Its text is copied now because the stage
    // removes its input files, so a test could not read them afterwards.
    const std::string input = read_file(argv.back());
    std::vector<FastaRecord> records;
    parse_fasta(input, records);
    if (argv[0].find("fasttree") != std::string::npos) {
      tree_inputs_.push_back(input);
      if (tree_status != 0) return exited(tree_status);
      std::string tree = "s0:0.1,s1:0.2";
      // Each further strain wraps the tree so far: three records give
      // ((s0:0.1,s1:0.2):0.05,s2:0.3); once the outer brackets are added below. The shape depends
      // on the number of records alone, not on their sequences.
      for (size_t i = 2; i < records.size(); ++i) {
        tree = "(" + tree + "):0.05,s" + std::to_string(i) + ":0.3";
      }
      // The tree program is given its output path as the argument at index 4, whereas the
      // aligner's answer goes to the file that stands for its standard output. at() throws if the
      // command line is too short.
      write_file(argv.at(4), tree_output.empty() ? "(" + tree + ");\n" : tree_output);
      return exited(0);
    }
    // The group's label stands between "core_tree." and ".fa" in the input's name.
    const std::string& path = argv.back();
    // 10 is the length of "core_tree." and the 3 below that of ".fa", so a path ending in
    // core_tree.3CG0001.fa gives 3CG0001. The search runs from the end because a folder earlier in
    // the path could contain the same text.
    size_t from = path.rfind("core_tree.") + 10;
    const std::string label = path.substr(from, path.size() - 3 - from);
    // Recorded before the status is looked at, so a group whose alignment fails counts as aligned
    // too.
    aligner_inputs_[label] = input;
    if (aligner_status.count(label) > 0) return exited(aligner_status[label]);
    std::string out;
    if (aligner_output.count(label) > 0) {
      out = aligner_output[label];
    } else {
      // MKV, MKVL and MK become MKV-, MKVL and MK--, which gives rows of one width, as the stage
      // demands.
      size_t width = 0;
      for (const FastaRecord& r : records) width = std::max(width, r.sequence.size());
      for (const FastaRecord& r : records) {
        out +=
            ">" + r.name + "\n" + r.sequence + std::string(width - r.sequence.size(), '-') + "\n";
      }
    }
    write_file(options.stdout_path, out);
    return exited(0);
  }

  // Labels of the groups aligned since the last clear(), sorted; the tree program's inputs.
  std::set<std::string> aligned() const {
    std::lock_guard lock(mu_);
    std::set<std::string> labels;
    for (const auto& [label, input] : aligner_inputs_) labels.insert(label);
    return labels;
  }
  std::map<std::string, std::string> aligner_inputs() const {
    std::lock_guard lock(mu_);
    // There is one entry per label, so a group aligned twice shows its last input alone; calls()
    // keeps both command lines.
    return aligner_inputs_;
  }
  std::vector<std::string> tree_inputs() const {
    std::lock_guard lock(mu_);
    return tree_inputs_;
  }
  std::vector<Argv> calls() const {
    std::lock_guard lock(mu_);
    return calls_;
  }
  // Both tools answer as usual again.
  void heal() {
    // This resets the answers and leaves the recorded calls, while clear() does the reverse. A
    // test that goes on after a failure needs both.
    std::lock_guard lock(mu_);
    aligner_status.clear();
    aligner_output.clear();
    tree_status = 0;
    tree_output.clear();
  }
  void clear() {
    std::lock_guard lock(mu_);
    calls_.clear();
    aligner_inputs_.clear();
    tree_inputs_.clear();
  }

 private:
  // Mutable so that the const readers can lock it as well.
  mutable std::mutex mu_;
  std::vector<Argv> calls_;
  std::map<std::string, std::string> aligner_inputs_;
  std::vector<std::string> tree_inputs_;
};

// Longer than the 60 columns of a line, so every text made from it has to be wrapped.
const std::string kSeventy = std::string(35, 'A') + std::string(35, 'C');

// Three strains; two core groups (3CG0001 and 3CG0002) around a group that C lacks and a
// singleton. Sequences over several lines, with a final '*' and CRLF ends.
void write_three_strains(const std::string& dir) {
  // The words after a1 in the header are not part of the name the table uses. The third proteins
  // are 70, 71 and 72 letters long in A, B and C, so their alignment is 72 columns wide and the
  // rows of A and B need padding.
  write_file(dir + "/A.fasta", ">a1 first\nMKV*\n>a2\nMA\n>a3\n" + kSeventy.substr(0, 40) + "\n" +
                                   kSeventy.substr(40) + "\n");
  write_file(dir + "/B.fasta", ">b1\r\nMK\r\nVL\r\n>b2\r\nMA\r\n>b3\r\n" + kSeventy + "W\r\n");
  // c4 stands before c1 here, so taking proteins by their place in the file instead of by name
  // would give wrong input.
  write_file(dir + "/C.fasta", ">c4 alone\nW\n>c1\nMK\n>c3\n" + kSeventy + "WW\n");
}

void add_three_strains(RunRig& rig) {
  write_three_strains(rig.input_dir());
  // The order of the entries sets the order of the strains: A is s0, B is s1 and C is s2.
  for (const char* entry : {"A.fasta", "B.fasta", "C.fasta"}) rig.add_entry(entry);
}

// A '-' marks a strain without a member, and one such mark keeps a group out of the core. Every
// line ends in a tab before the line feed.
const std::string kTable =
    "UID\tA\tB\tC\t\n"
    "3CG0001\ta1\tb1\tc1\t\n"
    "2CG0001\ta2\tb2\t-\t\n"
    "3CG0002\ta3\tb3\tc3\t\n"
    "1CG0001\t-\t-\tc4\t\n";

struct StageResult {
  std::string summary;
  std::string out;  // standard output and error of the stage alone
  std::string err;
  std::vector<std::string> written;  // into the staging folder
};

// The staging folder, where the regrouped table stands and the tree files are made.
std::string staged(const RunRig& rig) {
  return rig.run_dir() + "/.panrbh/tables";
}

void write_table(const RunRig& rig, const std::string& text) {
  // The stage reads its groups from this folder, so the table has to be written before
  // run_core_tree. Writing it again replaces the groups for the next run.
  make_dir(staged(rig));
  write_file(staged(rig) + "/PG_50_70.txt", text);
}

// Runs both stages of the core tree on rig's plan with the given changes to its options.
template <typename Change>
StageResult run_core_tree(RunRig& rig, Change change) {
  // The plan is made anew for each run, so a changed option holds for that run alone and the next
  // one starts from the rig's own options.
  RunPlan plan = rig.plan();
  change(plan.options);
  // The rig's output grows over all its runs. The lengths taken here let the result hold just what
  // this run added.
  const std::string out_before = rig.out();
  const std::string err_before = rig.err();
  CoreTree tree(plan, rig.executor(), rig.console());
  // The order matters: infer() works on the rows that align() has joined.
  tree.align();
  tree.infer();
  return {tree.summary(), rig.out().substr(out_before.size()), rig.err().substr(err_before.size()),
          tree.written()};
}

StageResult run_core_tree(RunRig& rig) {
  return run_core_tree(rig, [](Options&) {});
}

std::string wrapped(const std::string& row) {
  std::string out;
  append_wrapped(out, row);
  return out;
}

TEST(CoreTreeStage, AlignsEachCoreGroupOnceAndJoinsThemInRowOrder) {
  // Declared before the rig, which keeps a pointer to it, so that it is destroyed after the rig.
  FakeTreeTools tools;
  RunRig rig(rig_options(""), &tools);
  add_three_strains(rig);
  write_table(rig, kTable);

  StageResult r = run_core_tree(rig);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.written, (std::vector<std::string>{"core_gene_alignment.aln", "core_gene_tree.newick",
                                                 "core_gene_tree.svg"}));
  // The 76 columns are 4 from the first group, whose longest protein is MKVL, and 72 from the
  // second.
  EXPECT_EQ(r.summary,
            "2 core groups, 2 aligned, 0 reused, 0 failed; tree of 3 strains from 76 "
            "columns");
  // The aligner sees the proteins under generated names in strain order, without the final '*'.
  EXPECT_EQ(tools.aligner_inputs(),
            (std::map<std::string, std::string>{
                {"3CG0001", ">s0\nMKV\n>s1\nMKVL\n>s2\nMK\n"},
                {"3CG0002", ">s0\n" + wrapped(kSeventy) + ">s1\n" + wrapped(kSeventy + "W") +
                                ">s2\n" + wrapped(kSeventy + "WW")}}));
  // The last argument is the path of the group's input and differs from call to call, so it is cut
  // off before the comparison. The tree program's call is passed over.
  for (const Argv& call : tools.calls()) {
    if (call[0] != "mafft") continue;
    EXPECT_EQ(Argv(call.begin(), call.end() - 1),
              (Argv{"mafft", "--amino", "--anysymbol", "--auto", "--quiet", "--thread", "1"}));
  }
  // The groups joined in row order under the strain names, 60 columns a line; the tree program
  // gets the same rows under the generated names.
  const std::vector<std::string> rows = {"MKV-" + kSeventy + "--", "MKVL" + kSeventy + "W-",
                                         "MK--" + kSeventy + "WW"};
  EXPECT_EQ(read_file(staged(rig) + "/core_gene_alignment.aln"),
            ">A\n" + wrapped(rows[0]) + ">B\n" + wrapped(rows[1]) + ">C\n" + wrapped(rows[2]));
  EXPECT_EQ(tools.tree_inputs(),
            std::vector<std::string>{">s0\n" + wrapped(rows[0]) + ">s1\n" + wrapped(rows[1]) +
                                     ">s2\n" + wrapped(rows[2])});
  EXPECT_EQ(read_file(staged(rig) + "/core_gene_tree.newick"), "((A:0.1,B:0.2):0.05,C:0.3);\n");
  const std::string svg = read_file(staged(rig) + "/core_gene_tree.svg");
  EXPECT_NE(svg.find("<title>Core-genome tree of 3 strains</title>"), std::string::npos);
  EXPECT_NE(svg.find("FastTree on 2 core genes, 76 aligned columns"), std::string::npos);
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
  write_table(rig,
              "UID\tA\tB\tC\t\n"
              "3CG0001\ta1\tb1\tc1\t\n"
              "3CG0002\ta1\tb3\tc3\t\n");
  // a1 belongs to both groups in this table. A lookup that gave each protein to a single group
  // would leave s0 out of one of the inputs.
  StageResult r = run_core_tree(rig);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(tools.aligner_inputs()["3CG0002"],
            ">s0\nMKV\n>s1\n" + wrapped(kSeventy + "W") + ">s2\n" + wrapped(kSeventy + "WW"));
}

TEST(CoreTreeStage, ResumeReusesWhatStillMatchesAndRerunsWhatChanged) {
  FakeTreeTools tools;
  RunRig rig(rig_options(""), &tools);
  add_three_strains(rig);
  write_table(rig, kTable);
  ASSERT_EQ(run_core_tree(rig).out, "");
  const std::string newick = read_file(staged(rig) + "/core_gene_tree.newick");

  // The steps build on each other: files and table stay as the step before left them, while
  // options last for one step. Reordering them changes which groups are expected.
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
         write_file(rig.input_dir() + "/C.fasta",
                    ">c4 alone\nW\n>c1\nMR\n>c3\n" + kSeventy + "WW\n");
       },
       resume,
       {"3CG0001"},
       true},
      {"a member of a core group in the table",
       [&] {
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
         std::string table = kTable;
         // With c3 gone, 3CG0001 is the one core group left, and so the one that the steps below
         // can align. It is reused here, but the joined alignment has become shorter, so the tree
         // is made again.
         table.replace(table.find("\tc3\t"), 4, "\t-\t");
         write_table(rig, table);
       },
       resume,
       {},
       true},
      // The same alignment again: the tree program's input is the same, so its tree stands.
      {"the aligner's path",
       [] {},
       [](Options& o) { o.resume = true, o.mafft = "/opt/mafft"; },
       {"3CG0001"},
       false},
      {"the tree program's path",
       [] {},
       [](Options& o) { o.resume = true, o.fasttree = "/opt/fasttree"; },
       {"3CG0001"},
       true},
      {"without --resume", [] {}, [](Options&) {}, {"3CG0001"}, true},
  };
  // The sixth step aligns 3CG0001 although it changes only the tree program's path: the step
  // before aligned it with /opt/mafft, and the aligner's path is now back to the rig's own.
  for (const Step& step : steps) {
    // Without this, the calls of earlier steps would count towards this one.
    tools.clear();
    step.change();
    StageResult r = run_core_tree(rig, step.options);
    EXPECT_EQ(r.out, "") << step.name;
    EXPECT_EQ(tools.aligned(), step.aligned) << step.name;
    EXPECT_EQ(tools.tree_inputs().size(), step.tree_run ? 1u : 0u) << step.name;
    EXPECT_TRUE(exists(staged(rig) + "/core_gene_tree.newick")) << step.name;
  }
  // Back to the first table: the group that changed twice is aligned again; then everything,
  // the tree too, is reused.
  tools.clear();
  write_table(rig, kTable);
  run_core_tree(rig, resume);
  // 3CG0002 was last aligned with c4 and has c3 again. 3CG0001 still matches the last step's
  // alignment, although C.fasta keeps the changed c1 from the second step.
  EXPECT_EQ(tools.aligned(), std::set<std::string>{"3CG0002"});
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
    // The table's a1 and b1 are not in these files, which hold A1 and B1. A stage that went on to
    // look up proteins would report them missing on standard output, which must stay empty.
    for (const std::string& s : c.strains) rig.add_strain(s, ">" + s + "1\nMK\n");
    write_table(rig, c.table);
    StageResult r = run_core_tree(rig);
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
    EXPECT_EQ(r.summary, c.summary) << c.name;
    EXPECT_TRUE(tools.calls().empty()) << c.name;
    EXPECT_TRUE(r.written.empty()) << c.name;
    EXPECT_EQ(list(staged(rig)), std::vector<std::string>{"PG_50_70.txt"}) << c.name;
    // The stage gives up before it makes any folder of its own, so the one with the table is all
    // there is.
    EXPECT_EQ(list(rig.run_dir() + "/.panrbh"), std::vector<std::string>{"tables"}) << c.name;
  }
}

TEST(CoreTreeStage, AFailureIsReportedAndLeavesNoTree) {
  struct Case {
    const char* name;
    std::function<void(FakeTreeTools&, RunRig&)> arrange;
    std::string out;
    std::string err;
    // True where every group was aligned and the tree program was the one to fail: the joined
    // alignment is then a finished result of its own.
    bool alignment_written;
    std::vector<std::string> kept;  // under .panrbh/core_tree
  };
  // A tool that exits with an error is named on both streams, while an answer the stage refuses
  // has its reason on standard output alone. One group's failure does not stop the other, whose
  // alignment is kept for --resume.
  const std::vector<Case> cases = {
      {"the aligner fails",
       [](FakeTreeTools& t, RunRig&) { t.aligner_status["3CG0002"] = 1; },
       "coreTreeErr: align 3CG0002: exit status 1\n",
       "panrbh: alignment 3CG0002 failed: exit status 1\n"
       "panrbh: core tree: 1 of 2 alignments failed, so no tree is made\n",
       false,
       {"3CG0001.aln"}},
      {"the aligner leaves out a sequence",
       [](FakeTreeTools& t, RunRig&) { t.aligner_output["3CG0001"] = ">s0\nMK\n>s2\nMK\n"; },
       "coreTreeErr: align 3CG0001: 2 aligned sequences for 3 written\n",
       "panrbh: core tree: 1 of 2 alignments failed, so no tree is made\n",
       false,
       {"3CG0002.aln"}},
      {"the aligner gives rows of two widths",
       [](FakeTreeTools& t, RunRig&) {
         // The widths in the message are those of s0 and s1, the first pair that differs.
         t.aligner_output["3CG0001"] = ">s0\nMKV\n>s1\nMK\n>s2\nMKV\n";
       },
       "coreTreeErr: align 3CG0001: aligned sequences differ in length (3 and 2)\n",
       "panrbh: core tree: 1 of 2 alignments failed, so no tree is made\n",
       false,
       {"3CG0002.aln"}},
      {"the tree program fails",
       [](FakeTreeTools& t, RunRig&) { t.tree_status = 3; },
       "coreTreeErr: infer the tree: exit status 3\n",
       "panrbh: core tree failed: exit status 3\n",
       true,
       {"3CG0001.aln", "3CG0002.aln"}},
      {"the tree program's answer names no strain",
       [](FakeTreeTools& t, RunRig&) { t.tree_output = "(x:1,y:1,z:1);\n"; },
       "coreTreeErr: infer the tree: unexpected leaf name \"x\"\n",
       "",
       true,
       {"3CG0001.aln", "3CG0002.aln"}},
      {"a core protein missing from its strain file",
       [](FakeTreeTools&, RunRig& rig) {
         // b3 is gone but b1 is still there. Even so 3CG0001 is not aligned: a missing protein
         // ends the stage before any aligner starts, so nothing is kept.
         write_file(rig.input_dir() + "/B.fasta", ">b1\nMKVL\n>b2\nMA\n");
       },
       "coreTreeErr: read @/B.fasta: protein b3 of group 3CG0002 is not in the file\n",
       "",
       false,
       {}},
  };
  for (const Case& c : cases) {
    FakeTreeTools tools;
    RunRig rig(rig_options(""), &tools);
    add_three_strains(rig);
    write_table(rig, kTable);
    // Comes after the inputs and the table are in place, since a case may overwrite them.
    c.arrange(tools, rig);
    StageResult r = run_core_tree(rig);
    std::string out = c.out;
    // '@' stands for the input folder, whose path is known only once the rig exists. At most one
    // is replaced.
    if (size_t at = out.find('@'); at != std::string::npos) out.replace(at, 1, rig.input_dir());
    EXPECT_EQ(r.out, out) << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
    EXPECT_NE(r.summary.find("no tree"), std::string::npos) << c.name << ": " << r.summary;
    EXPECT_EQ(exists(staged(rig) + "/core_gene_alignment.aln"), c.alignment_written) << c.name;
    EXPECT_FALSE(exists(staged(rig) + "/core_gene_tree.newick")) << c.name;
    EXPECT_FALSE(exists(staged(rig) + "/core_gene_tree.svg")) << c.name;
    EXPECT_EQ(list(rig.run_dir() + "/.panrbh/core_tree"), c.kept) << c.name;
    EXPECT_EQ(list(rig.run_dir() + "/.panrbh/partial"), std::vector<std::string>{}) << c.name;

    // Nothing of the failure is taken for finished: with --resume and working tools, exactly
    // what was not kept is aligned, and the tree is made.
    tools.heal();
    tools.clear();
    // Puts back the B.fasta that the last case cut short. For the other cases the text is the same
    // as before, and the kept alignments must still be reused.
    write_three_strains(rig.input_dir());
    r = run_core_tree(rig, [](Options& o) { o.resume = true; });
    EXPECT_EQ(r.out, "") << c.name;
    // Starts from both core groups and takes away those with a kept file: 3CG0001.aln removes
    // 3CG0001. After a failure of the tree step both are kept, so no group is expected to be
    // aligned.
    std::set<std::string> rerun = {"3CG0001", "3CG0002"};
    for (const std::string& file : c.kept) rerun.erase(file.substr(0, file.find('.')));
    EXPECT_EQ(tools.aligned(), rerun) << c.name;
    // One call in every case, since a tree that failed or was refused is not recorded as done.
    EXPECT_EQ(tools.tree_inputs().size(), 1u) << c.name;
    EXPECT_TRUE(exists(staged(rig) + "/core_gene_tree.svg")) << c.name;
  }
}

TEST(CoreTreeStage, ToolsAreLookedUpBeforeTheRun) {
  ScratchDir dir;
  write_file(dir / "not-executable", "#!/bin/sh\n");
  // A folder normally carries the execute permission too, so testing for that permission alone
  // would let it pass as a program.
  make_dir(dir / "folder");
  struct Case {
    const char* name;
    bool core_tree;
    std::string mafft, fasttree;
    std::string missing;
  };
  // A bare name such as sh is searched for on PATH and a name with a slash is taken as a path, and
  // the message says which of the two failed. Without --core-tree the tools are not looked up, so
  // names that do not exist give no message.
  const std::vector<Case> cases = {
      {"no --core-tree", false, "no-such-aligner", "no-such-tree-program", ""},
      {"both found, on PATH and by path", true, "sh", "/bin/sh", ""},
      {"aligner not on PATH", true, "no-such-aligner", "sh",
       "panrbh: --core-tree needs no-such-aligner, which is not found on PATH (install the "
       "Debian package mafft, or give its path with --mafft PATH)"},
      {"tree program not a file", true, "sh", dir / "nowhere/fasttree",
       "panrbh: --core-tree needs " + dir / "nowhere/fasttree" +
           ", which is no executable file (install the Debian package fasttree, or give its "
           "path with --fasttree PATH)"},
      {"not executable", true, dir / "not-executable", "sh",
       "panrbh: --core-tree needs " + dir / "not-executable" +
           ", which is no executable file (install the Debian package mafft, or give its path "
           "with --mafft PATH)"},
      {"a folder", true, "sh", dir / "folder",
       "panrbh: --core-tree needs " + dir / "folder" +
           ", which is no executable file (install the Debian package fasttree, or give its "
           "path with --fasttree PATH)"},
  };
  for (const Case& c : cases) {
    Options options;
    options.core_tree = c.core_tree;
    options.mafft = c.mafft;
    options.fasttree = c.fasttree;
    EXPECT_EQ(core_tree_tools_missing(options), c.missing) << c.name;
  }
}

}  // namespace
}  // namespace panrbh::testing
