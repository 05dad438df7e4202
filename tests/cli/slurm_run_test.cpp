// Whole runs with --executor slurm against a real cluster (scripts/test.sh starts a single-node
// one with MaxArraySize=11): the same output as a local run, faults reported per search, a
// cancelled task resumed, an interrupted run that leaves nothing queued, and a submission that
// fails without a half-submitted stage.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>

#include "cli/launch.h"
#include "cli/tour_rig.h"
#include "exec/slurm_rig.h"

namespace panrbh::testing {
namespace {

const std::string kFakeTools = PANRBH_FAKE_TOOLS;

// What a user compares between two runs: standard output and error (of quiet runs, which have
// no summary with times), the exit status and every file of the run folder but the databases
// (makeblastdb stamps them with the time) and the state folder.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
  std::map<std::string, std::string> files;
};

Outcome run_in(const std::vector<std::string>& args, const std::string& run) {
  RunResult r = run_panrbh(args, run);
  Outcome o{r.status, r.out, r.err, {}};
  for (auto& [path, content] : snapshot(run)) {
    if (path.rfind("db/", 0) == 0 || path.rfind(".panrbh/", 0) == 0) continue;
    o.files[path] = content;
  }
  EXPECT_FALSE(o.files.empty()) << r.out << r.err;
  return o;
}

std::vector<std::string> with(std::vector<std::string> options,
                              const std::vector<std::string>& rest) {
  options.insert(options.end(), rest.begin(), rest.end());
  return options;
}

std::vector<std::string> search_arrays(const std::string& run) {
  std::vector<std::string> ids;
  for (const auto& [id, indices] : logged_tasks(run)) ids.push_back(id);
  return ids;
}

// Strain files s1 ... sN with two proteins each, for the stand-in tools.
void small_strains(TourRig& rig, int n) {
  for (int k = 1; k <= n; ++k) {
    const std::string s = "s" + std::to_string(k);
    write_file(rig.in() + "/" + s + ".fasta", ">" + s + "_a\nMKV\n>" + s + "_b\nMAA\n");
  }
}

std::vector<std::string> stub_args(const TourRig& rig, const std::string& blastp) {
  return {rig.in(), kFakeTools + "/makeblastdb_stub", blastp, "50", "70"};
}

TEST(SlurmRun, TheBundledExampleGivesTheBytesOfALocalRun) {
  PANRBH_NEED_SLURM();
  const std::vector<std::string> args = {
      std::string(PANRBH_EXAMPLES) + "/buchnera4", "makeblastdb", "blastp", "50", "70", "--quiet"};
  ScratchDir local, slurm;
  const Outcome expected = run_in(args, local.path());
  ASSERT_EQ(expected.status, 0) << expected.out;
  const Outcome got = run_in(with({"--executor", "slurm"}, args), slurm.path());
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.out, expected.out);
  EXPECT_EQ(got.files, expected.files);
  EXPECT_EQ(list(slurm / "blastout").size(), 12u);
}

struct MatchCase {
  std::string name;
  // Fills the input folder and writes the tools; returns panrbh's five arguments.
  std::function<std::vector<std::string>(TourRig&)> setup;
  std::vector<std::string> options;
  std::string run_folder;  // the Slurm run's folder in the scratch folder
  int status;
  size_t arrays;  // task arrays the Slurm run submits, databases and searches
};
void PrintTo(const MatchCase& c, std::ostream* os) {
  *os << c.name;
}

class SlurmMatchesLocal : public ::testing::TestWithParam<MatchCase> {};

TEST_P(SlurmMatchesLocal, SameOutputTablesAndFilesAsALocalRun) {
  PANRBH_NEED_SLURM();
  const MatchCase& c = GetParam();
  if (c.arrays > 2 && slurm_max_array_size() > 11) {
    GTEST_SKIP() << "the cluster's MaxArraySize is " << slurm_max_array_size()
                 << "; this case needs 11 (PANRBH_SLURM_MAX_ARRAY=11)";
  }
  TourRig rig;
  const std::vector<std::string> args = with(with(c.options, {"--quiet"}), c.setup(rig));
  const Outcome expected = run_in(args, rig.run());
  const std::string run = rig.at(c.run_folder);
  make_dir(run);
  const Outcome got = run_in(with({"--executor=slurm"}, args), run);
  EXPECT_EQ(expected.status, c.status) << expected.out;
  EXPECT_EQ(got.status, c.status);
  EXPECT_EQ(got.out, expected.out);
  EXPECT_EQ(got.err, expected.err);
  EXPECT_EQ(got.files, expected.files);
  EXPECT_EQ(logged_tasks(run).size(), c.arrays);
  for (const auto& [id, indices] : logged_tasks(run)) {
    EXPECT_LT(indices.back(), slurm_max_array_size()) << id;
  }
}

std::vector<std::string> awkward_names(TourRig& rig) {
  rig.copy_tiny3({"BuchBp 'quoted\" $HOME.fasta", "BuchCc & co;`id`|x.fasta",
                  "BuchSg (100%) \xc3\xbc <x>*?.fasta"});
  return {rig.in(), "makeblastdb", "blastp", "50", "70"};
}

std::vector<std::string> twenty_searches(TourRig& rig) {
  small_strains(rig, 5);
  return stub_args(rig, kFakeTools + "/blastp_stub");
}

std::vector<std::string> one_failing_search(TourRig& rig) {
  small_strains(rig, 3);
  // It says why on its standard error, which both runs quote after the Error: line.
  std::string bp = rig.tool("bp",
                            "case \"$*\" in *s2.vs.s3*) echo 'BLAST query error: no luck' >&2; "
                            "exit 7 ;; esac\n"
                            "exec '" +
                                kFakeTools + "/blastp_stub' \"$@\"\n");
  return stub_args(rig, bp);
}

INSTANTIATE_TEST_SUITE_P(
    Slurm, SlurmMatchesLocal,
    ::testing::Values(
        // Strain names and a run folder that a shell or sbatch's % patterns would take apart
        // reach the real tools whole.
        MatchCase{"awkward_names", awkward_names, {}, "run 100% & $x 'q'", 0, 2},
        // 20 searches, one a task: more than an array of the test cluster may hold.
        MatchCase{"more_searches_than_an_array_holds", twenty_searches, {}, "slurm", 0, 3},
        MatchCase{"throttled_into_one_array", twenty_searches, {"--jobs", "2"}, "slurm", 0, 2},
        MatchCase{"a_failing_tool", one_failing_search, {}, "slurm", 1, 2}),
    [](const auto& info) { return info.param.name; });

// A blastp stand-in that logs "<array>_<task> <arguments>" and hangs on the searches whose
// arguments hold `hang_on`, unless the file `release` exists.
std::string logging_blastp(const TourRig& rig, const std::string& hang_on) {
  return rig.tool("bp", "echo \"${SLURM_ARRAY_JOB_ID}_${SLURM_ARRAY_TASK_ID} $*\" >> '" +
                            rig.at("bp.log") + "'\n" + "case \"$*\" in *" + hang_on + "*) [ -e '" +
                            rig.at("release") + "' ] || exec sleep 60 ;; esac\n" + "exec '" +
                            kFakeTools + "/blastp_stub' \"$@\"\n");
}

std::vector<std::string> lines_holding(const std::vector<std::string>& lines,
                                       const std::string& text) {
  std::vector<std::string> found;
  for (const std::string& line : lines) {
    if (line.find(text) != std::string::npos) found.push_back(line);
  }
  return found;
}

TEST(SlurmRun, ATaskCancelledFromOutsideIsReportedAndResumeRunsOnlyItsSearch) {
  PANRBH_NEED_SLURM();
  TourRig rig;
  small_strains(rig, 3);
  const std::vector<std::string> args =
      with({"--executor", "slurm", "--quiet"}, stub_args(rig, logging_blastp(rig, "s2.vs.s3")));
  LaunchOptions opt;
  opt.args = args;
  opt.cwd = rig.run();
  opt.out_path = rig.at("out.txt");
  opt.err_path = rig.at("err.txt");
  Launched run(opt);
  ASSERT_TRUE(wait_until(
      [&] { return !lines_holding(file_lines(rig.at("bp.log")), "s2.vs.s3").empty(); }, 120));
  const std::string line = lines_holding(file_lines(rig.at("bp.log")), "s2.vs.s3").front();
  const std::string task = line.substr(0, line.find(' '));
  ASSERT_EQ(run_program({"scancel", task}, rig.run()).status, 0);
  ASSERT_EQ(run.wait(120), 1) << read_file(rig.at("err.txt"));

  const std::vector<std::string> errors =
      lines_holding(lines_of(read_file(rig.at("out.txt"))), "Error");
  ASSERT_EQ(errors.size(), 1u) << read_file(rig.at("out.txt"));
  EXPECT_EQ(errors[0].rfind("Error: Slurm task " + task +
                                " ended without finishing blastout/s2.vs.s3.out (state CANCELLED",
                            0),
            0u)
      << errors[0];
  EXPECT_EQ(lines_holding(file_lines(rig.at("bp.log")), " -query ").size(), 6u);

  write_file(rig.at("release"), "");
  write_file(rig.at("bp.log"), "");
  RunResult resumed = run_panrbh(with({"--resume"}, args), rig.run());
  EXPECT_EQ(resumed.status, 0) << resumed.out << resumed.err;
  const std::vector<std::string> calls = file_lines(rig.at("bp.log"));
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_NE(calls[0].find("-out .panrbh/partial/s2.vs.s3.out"), std::string::npos) << calls[0];

  TourRig clean;
  small_strains(clean, 3);
  Outcome expected =
      run_in(with({"--quiet"}, stub_args(clean, kFakeTools + "/blastp_stub")), clean.run());
  EXPECT_EQ(resumed.out, expected.out);
  EXPECT_EQ(read_file(rig.run() + "/PG.tab.txt"), expected.files.at("PG.tab.txt"));
}

struct SlurmInterruptCase {
  std::string name;
  int sig;
  int status;
};
void PrintTo(const SlurmInterruptCase& c, std::ostream* os) {
  *os << c.name;
}

class SlurmInterrupt : public ::testing::TestWithParam<SlurmInterruptCase> {};

// The run is interrupted while one search hangs: every array of the run leaves the queue, and a
// local --resume then runs just the searches that had not finished.
TEST_P(SlurmInterrupt, CancelsEveryArrayOfTheRunAndALocalResumeFinishesIt) {
  PANRBH_NEED_SLURM();
  const SlurmInterruptCase& c = GetParam();
  TourRig rig;
  small_strains(rig, 3);
  const std::vector<std::string> args = stub_args(rig, logging_blastp(rig, "s1.vs.s3"));
  LaunchOptions opt;
  opt.args = with({"--executor", "slurm"}, args);
  opt.cwd = rig.run();
  opt.out_path = rig.at("out.txt");
  opt.err_path = rig.at("err.txt");
  Launched run(opt);
  const std::string arrays_file = rig.run() + "/.panrbh/slurm/arrays";
  ASSERT_TRUE(wait_until(
      [&] {
        return !lines_holding(file_lines(rig.at("bp.log")), "s1.vs.s3").empty() &&
               !file_lines(arrays_file).empty();
      },
      120));
  std::vector<std::string> ids = file_lines(arrays_file);
  kill(run.pid(), c.sig);
  ASSERT_EQ(run.wait(120), c.status) << read_file(rig.at("err.txt"));

  for (const std::string& id : search_arrays(rig.run())) ids.push_back(id);
  EXPECT_EQ(still_queued(ids), std::vector<std::string>{});
  const std::string out = read_file(rig.at("out.txt"));
  EXPECT_EQ(out.find("main over"), std::string::npos) << out;
  EXPECT_EQ(out.find("Error"), std::string::npos) << out;
  const std::string err = read_file(rig.at("err.txt"));
  EXPECT_NE(err.find(std::string("panrbh: interrupted by ") +
                     (c.sig == SIGINT ? "SIGINT" : "SIGTERM") + " during the search stage"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("panrbh: stopping: cancelling the run's Slurm tasks"), std::string::npos)
      << err;
  EXPECT_EQ(list(rig.run() + "/.panrbh/partial"), std::vector<std::string>{});
  EXPECT_EQ(file_lines(arrays_file), std::vector<std::string>{});

  const std::vector<std::string> finished = list(rig.run() + "/.panrbh/done/blastout");
  EXPECT_EQ(std::count(finished.begin(), finished.end(), "s1.vs.s3.out"), 0);
  write_file(rig.at("release"), "");
  write_file(rig.at("bp.log"), "");
  RunResult resumed = run_panrbh(with({"--resume", "--quiet"}, args), rig.run());
  EXPECT_EQ(resumed.status, 0) << resumed.out << resumed.err;
  EXPECT_EQ(file_lines(rig.at("bp.log")).size(), 6 - finished.size());
  EXPECT_EQ(list(rig.run() + "/blastout").size(), 6u);
}

INSTANTIATE_TEST_SUITE_P(Slurm, SlurmInterrupt,
                         ::testing::Values(SlurmInterruptCase{"ctrl_c", SIGINT, 130},
                                           SlurmInterruptCase{"terminate", SIGTERM, 143}),
                         [](const auto& info) { return info.param.name; });

// A run killed outright (its login session gone) leaves its arrays running; the next run in the
// folder cancels them before it lays out its own, and resumes.
TEST(SlurmRun, ARunKilledOutrightHasItsArraysCancelledByTheNextRun) {
  PANRBH_NEED_SLURM();
  TourRig rig;
  small_strains(rig, 3);
  const std::vector<std::string> args =
      with({"--executor", "slurm", "--quiet"}, stub_args(rig, logging_blastp(rig, ".vs.")));
  LaunchOptions opt;
  opt.args = args;
  opt.cwd = rig.run();
  opt.out_path = rig.at("out.txt");
  opt.err_path = rig.at("err.txt");
  Launched killed(opt);
  const std::string arrays_file = rig.run() + "/.panrbh/slurm/arrays";
  ASSERT_TRUE(wait_until(
      [&] { return !file_lines(rig.at("bp.log")).empty() && !file_lines(arrays_file).empty(); },
      120));
  const std::vector<std::string> left = file_lines(arrays_file);
  kill(killed.pid(), SIGKILL);
  ASSERT_EQ(killed.wait(10), 128 + SIGKILL);
  EXPECT_FALSE(still_queued(left).empty());

  write_file(rig.at("release"), "");
  RunResult next = run_panrbh(with({"--resume"}, args), rig.run());
  EXPECT_EQ(next.status, 0) << next.out << next.err;
  EXPECT_NE(next.err.find("panrbh: cancelling Slurm arrays that an earlier run in this folder "
                          "left: " +
                          left[0]),
            std::string::npos)
      << next.err;
  EXPECT_EQ(still_queued(left), std::vector<std::string>{});
  EXPECT_EQ(list(rig.run() + "/blastout").size(), 6u);
  EXPECT_EQ(file_lines(arrays_file), std::vector<std::string>{});
}

// Tasks asking for more than any node has stay pending for good: the run says so, and Ctrl-C
// still ends it with nothing queued.
TEST(SlurmRun, TasksThatCanNeverStartAreToldAndCtrlCStillCancelsThem) {
  PANRBH_NEED_SLURM();
  TourRig rig;
  small_strains(rig, 2);
  LaunchOptions opt;
  opt.args = with({"--executor", "slurm", "--sbatch-arg=--cpus-per-task=4096"},
                  stub_args(rig, kFakeTools + "/blastp_stub"));
  opt.cwd = rig.run();
  opt.out_path = rig.at("out.txt");
  opt.err_path = rig.at("err.txt");
  Launched run(opt);
  ASSERT_TRUE(wait_until(
      [&] {
        return read_file(rig.at("err.txt")).find("pending for the reason PartitionConfig") !=
               std::string::npos;
      },
      60))
      << read_file(rig.at("err.txt"));
  const std::vector<std::string> ids = file_lines(rig.run() + "/.panrbh/slurm/arrays");
  ASSERT_EQ(ids.size(), 1u);
  kill(run.pid(), SIGINT);
  ASSERT_EQ(run.wait(60), 130) << read_file(rig.at("err.txt"));
  EXPECT_EQ(still_queued(ids), std::vector<std::string>{});
  const std::string err = read_file(rig.at("err.txt"));
  EXPECT_NE(err.find("interrupted by SIGINT during the databases stage"), std::string::npos) << err;
}

struct RefusalCase {
  std::string name;
  // Writes what the case needs; returns the arguments that go before panrbh's (env's PATH).
  std::function<std::vector<std::string>(TourRig&)> setup;
  std::vector<std::string> options;
  std::string error;  // how the Error: line begins
};
void PrintTo(const RefusalCase& c, std::ostream* os) {
  *os << c.name;
}

std::string slurm_command(const std::string& name) {
  RunResult r = run_program({"sh", "-c", "command -v " + name}, ".");
  return r.out.substr(0, r.out.find('\n'));
}

class SlurmRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(SlurmRefusal, EndsTheRunWithOneErrorAndLeavesNothingQueued) {
  PANRBH_NEED_SLURM();
  const RefusalCase& c = GetParam();
  TourRig rig;
  small_strains(rig, 5);
  std::vector<std::string> argv = c.setup(rig);
  argv.push_back(PANRBH_BIN);
  argv = with(argv, with(with({"--executor", "slurm"}, c.options),
                         stub_args(rig, kFakeTools + "/blastp_stub")));
  RunResult r = run_program(argv, rig.run());
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  const std::vector<std::string> out = lines_of(r.out);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.back().rfind(c.error, 0), 0u) << r.out;
  EXPECT_EQ(lines_holding(out, "Error").size(), 1u) << r.out;
  EXPECT_NE(r.err.find("  run: stopped: the tool jobs could not be run, exit status 1\n"),
            std::string::npos)
      << r.err;
  std::vector<std::string> ids = file_lines(rig.at("sbatch.ids"));
  EXPECT_EQ(still_queued(ids), std::vector<std::string>{});
  EXPECT_EQ(file_lines(rig.run() + "/.panrbh/slurm/arrays"), std::vector<std::string>{});
}

// PATH with Slurm's other commands but no sbatch.
std::vector<std::string> without_sbatch(TourRig& rig) {
  make_dir(rig.at("bin"));
  for (const char* cmd : {"scontrol", "squeue", "scancel", "sh"}) {
    std::filesystem::create_symlink(slurm_command(cmd), rig.at("bin/") + cmd);
  }
  return {"env", "PATH=" + rig.at("bin")};
}

// An sbatch that passes the first two submissions on (the databases' array and the first of
// the searches' two arrays) and refuses the third.
std::vector<std::string> third_submission_refused(TourRig& rig) {
  make_dir(rig.at("bin"));
  const std::string count = rig.at("sbatch.count");
  write_script(rig.at("bin/sbatch"),
               "#!/bin/sh\nn=$(( $(cat '" + count + "' 2>/dev/null || echo 0) + 1 )); echo $n > '" +
                   count +
                   "'\n"
                   "if [ $n -ge 3 ]; then\n"
                   "  echo 'sbatch: error: Batch job submission failed: Job violates "
                   "accounting/QOS policy' >&2; exit 1\n"
                   "fi\n"
                   "id=$('" +
                   slurm_command("sbatch") +
                   "' \"$@\") || exit $?\n"
                   "echo \"${id%%;*}\" >> '" +
                   rig.at("sbatch.ids") +
                   "'\n"
                   "echo \"$id\"\n");
  return {"env", "PATH=" + rig.at("bin") + ":" + std::getenv("PATH")};
}

std::vector<std::string> plain(TourRig&) {
  return {};
}

INSTANTIATE_TEST_SUITE_P(
    Slurm, SlurmRefusal,
    ::testing::Values(
        RefusalCase{"sbatch_missing",
                    without_sbatch,
                    {},
                    "Error: cannot submit the databases to Slurm: cannot start sbatch: "
                    "No such file or directory"},
        RefusalCase{"unknown_partition",
                    plain,
                    {"--sbatch-arg=--partition=no-such-partition"},
                    "Error: cannot submit the databases to Slurm: sbatch: exit status 1: "
                    "sbatch: error: invalid partition specified: no-such-partition"},
        RefusalCase{"refused_after_an_array_was_queued",
                    third_submission_refused,
                    {},
                    "Error: cannot submit the searches to Slurm: sbatch: exit status 1: "
                    "sbatch: error: Batch job submission failed: Job violates accounting/QOS "
                    "policy"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace panrbh::testing
