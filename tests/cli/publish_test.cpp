// A run killed outright (SIGKILL: a power cut, the out-of-memory killer) while it puts its outputs
// into the run folder, at one step of that or another, and the next run in the same folder:
// before anything else that run completes what the killed one began and says so, so that the run
// folder holds the outputs of one run only, even when the next run itself ends early. The kill
// comes from a library preloaded into the killed run (tests/preload/crash_at_step.cpp).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <ostream>

#include "cli/tour_rig.h"

namespace panrbh::testing {
namespace {

const std::string kBlastpStub = std::string(PANRBH_FAKE_TOOLS) + "/blastp_stub";
const std::string kCompleted =
    "panrbh: completed the outputs of an earlier run that was stopped while putting them in place";

// Every file a run can leave in the run folder, besides its intermediate folders.
const std::vector<std::string> kOutputs = {"PG.tab.txt",
                                           "PG_50_70.txt",
                                           "gene_presence_absence.csv",
                                           "gene_presence_absence.Rtab",
                                           "summary_statistics.txt",
                                           "pangenome_frequency.svg",
                                           "pangenome_accumulation.svg",
                                           "pan_genome_reference.fa",
                                           "core_gene_alignment.aln",
                                           "core_gene_tree.newick",
                                           "core_gene_tree.svg"};

// The outputs standing in a run folder, by name.
std::map<std::string, std::string> outputs(const std::string& run) {
  std::map<std::string, std::string> found;
  for (const std::string& name : kOutputs) {
    if (exists(run + "/" + name)) found[name] = read_file(run + "/" + name);
  }
  return found;
}

// The names whose file differs between two sets of outputs (or stands in one of them only).
std::vector<std::string> differing(const std::map<std::string, std::string>& a,
                                   const std::map<std::string, std::string>& b) {
  std::vector<std::string> names;
  for (const std::string& name : kOutputs) {
    if (a.count(name) != b.count(name) || (a.count(name) && a.at(name) != b.at(name))) {
      names.push_back(name);
    }
  }
  return names;
}

std::vector<std::string> args(const TourRig& rig, std::vector<std::string> options) {
  for (const std::string& a :
       {rig.in(), rig.at("mk"), rig.at("bp"), std::string("50"), std::string("70")}) {
    options.push_back(a);
  }
  return options;
}

// An earlier run of the three tiny3 strains with the extra outputs, and a tree beside them (written
// here: the stand-in search finds no core group); then one strain leaves the input folder, so
// that the next run's outputs differ from these in every file.
void earlier_outputs(TourRig& rig) {
  rig.copy_tiny3();
  rig.empty_makeblastdb();
  rig.tool("bp", "exec " + kBlastpStub + " \"$@\"\n");
  RunResult r = run_panrbh(args(rig, {}), rig.run());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  for (const char* name :
       {"core_gene_alignment.aln", "core_gene_tree.newick", "core_gene_tree.svg"}) {
    write_file(rig.run() + "/" + name, "an earlier run's tree\n");
  }
  ASSERT_EQ(std::remove((rig.in() + "/BuchSg.fasta").c_str()), 0);
}

// Runs panrbh with the preloaded library, which kills it at the given step of putting outputs in
// place.
RunResult run_killed_at(const TourRig& rig, const std::vector<std::string>& options, int step) {
  const char* asan = std::getenv("ASAN_OPTIONS");
  // The library comes before the sanitizer's runtime, which would refuse to start otherwise.
  std::vector<std::string> argv = {
      "env", "LD_PRELOAD=" + std::string(PANRBH_CRASH_AT_STEP),
      "PANRBH_CRASH_AT_STEP=" + std::to_string(step),
      "ASAN_OPTIONS=" + std::string(asan ? asan : "") + ":verify_asan_link_order=0", PANRBH_BIN};
  for (const std::string& a : args(rig, options)) argv.push_back(a);
  return run_program(argv, rig.run());
}

struct CrashCase {
  std::string name;
  std::vector<std::string> options;  // of the killed run
  int step;                          // it is killed at this step of putting its outputs in place
  // The next run: --resume, to its end; or else the killed run's command again, stopped by
  // Ctrl-C from its first tool, so that it puts nothing in place itself.
  bool resume;
};
void PrintTo(const CrashCase& c, std::ostream* os) {
  *os << c.name;
}

class Crash : public ::testing::TestWithParam<CrashCase> {};

TEST_P(Crash, TheNextRunCompletesTheKilledRunsOutputsFirstAndSaysSo) {
  const CrashCase& c = GetParam();
  // What the killed run would have left, had it not been killed.
  TourRig whole;
  earlier_outputs(whole);
  RunResult clean = run_panrbh(args(whole, c.options), whole.run());
  ASSERT_EQ(clean.status, 0) << clean.out << clean.err;
  const auto expected = outputs(whole.run());

  TourRig rig;
  earlier_outputs(rig);
  const auto earlier = outputs(rig.run());
  ASSERT_NE(differing(earlier, expected), std::vector<std::string>{});
  RunResult killed = run_killed_at(rig, c.options, c.step);
  ASSERT_EQ(killed.status, 128 + 9) << killed.out << killed.err;

  RunResult next;
  if (c.resume) {
    std::vector<std::string> options = c.options;
    options.insert(options.begin(), "--resume");
    next = run_panrbh(args(rig, options), rig.run());
    EXPECT_EQ(next.status, 0) << next.err;
  } else {
    rig.tool("mk", "kill -INT $PPID\nexec sleep 30\n");
    next = run_panrbh(args(rig, c.options), rig.run());
    EXPECT_EQ(next.status, 130) << next.err;
  }
  // Said first, before the run does anything else.
  EXPECT_EQ(next.err.rfind(kCompleted, 0), 0u) << next.err;
  EXPECT_EQ(differing(outputs(rig.run()), expected), std::vector<std::string>{});

  // Completed once: the run after says nothing of it.
  rig.empty_makeblastdb();
  RunResult after = run_panrbh(args(rig, c.options), rig.run());
  EXPECT_EQ(after.status, 0) << after.err;
  EXPECT_EQ(after.err.find(kCompleted), std::string::npos) << after.err;
  EXPECT_EQ(differing(outputs(rig.run()), expected), std::vector<std::string>{});
}

// With the extra outputs, the run puts 8 files in place and removes the earlier run's 3 tree
// files; with --no-extras it puts the 2 tables in place and removes the other 9.
INSTANTIATE_TEST_SUITE_P(
    Publish, Crash,
    ::testing::Values(CrashCase{"before_the_first_step", {}, 1, false},
                      CrashCase{"among_the_extra_outputs", {}, 4, true},
                      CrashCase{"at_the_last_file_put_in_place", {}, 8, false},
                      CrashCase{"at_the_first_removal", {}, 9, true},
                      CrashCase{"at_the_last_removal", {}, 11, false},
                      CrashCase{"no_extras_between_the_tables", {"--no-extras"}, 2, true},
                      CrashCase{"no_extras_among_the_removals", {"--no-extras"}, 7, false}),
    [](const auto& info) { return info.param.name; });

// What the next run cannot complete stops it before it prints or makes anything, with the journal
// and the files still to move kept, until the cause is gone.
TEST(Crash, ANextRunThatCannotCompleteTheOutputsStopsFirst) {
  TourRig rig;
  earlier_outputs(rig);
  ASSERT_EQ(run_killed_at(rig, {}, 1).status, 128 + 9);
  const std::string in_the_way = rig.run() + "/summary_statistics.txt";
  ASSERT_EQ(std::remove(in_the_way.c_str()), 0);
  make_dir(in_the_way);
  const std::string journal = rig.run() + "/.panrbh/outputs.journal";
  const std::string listed = read_file(journal);
  const std::string cannot =
      "panrbh: cannot complete the outputs of an earlier run that was stopped while putting them "
      "in place: ";
  for (const std::string& why :
       {std::string("rename ./summary_statistics.txt: Is a directory"),
        std::string(".panrbh/outputs.journal is not a list this panrbh can read")}) {
    if (why[0] == '.') write_file(journal, listed.substr(0, listed.size() / 2));
    RunResult stopped = run_panrbh(args(rig, {}), rig.run());
    EXPECT_EQ(stopped.status, 1) << why;
    EXPECT_EQ(stopped.out, "") << why;
    EXPECT_EQ(stopped.err.rfind(cannot + why + "; ", 0), 0u) << stopped.err;
    EXPECT_TRUE(exists(rig.run() + "/.panrbh/tables/summary_statistics.txt")) << why;
  }
  write_file(journal, listed);
  ASSERT_EQ(rmdir(in_the_way.c_str()), 0);
  RunResult next = run_panrbh(args(rig, {}), rig.run());
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_EQ(next.err.rfind(kCompleted, 0), 0u) << next.err;
}

}  // namespace
}  // namespace panrbh::testing
