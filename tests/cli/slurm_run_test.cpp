// Whole runs with --executor slurm: the same output as a local run, faults reported per search,
// a cancelled task resumed, an interrupted run that leaves nothing queued, and a submission that
// fails without a half-submitted stage. A few run against a real cluster (scripts/test.sh starts
// a single-node one with MaxArraySize=11); the others run in this process against the cluster of
// support/fake_slurm.h, whose tasks run as a node's would.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>

#include "cli/launch.h"
#include "cli/slurm_runs.h"
#include "cli/tour_rig.h"
#include "core/console.h"
#include "exec/slurm_rig.h"
#include "platform/file.h"
#include "platform/process.h"
#include "run/run_sequence.h"
#include "support/example_run.h"
#include "support/fake_slurm.h"

namespace panrbh::testing {
namespace {

// Sends sig to this process once cond holds, from a thread that leaves the signals to the run's
// watcher.
class SignalWhen {
 public:
  SignalWhen(std::function<bool()> cond, int sig)
      : thread_([cond = std::move(cond), sig] {
          sigset_t set;
          sigemptyset(&set);
          for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, s);
          pthread_sigmask(SIG_BLOCK, &set, nullptr);
          if (wait_until(cond, 120)) kill(getpid(), sig);
        }) {}
  ~SignalWhen() { thread_.join(); }

 private:
  std::thread thread_;
};

// The arrays whose tasks the cluster ran in the folder run.
std::vector<std::string> run_arrays(const std::string& run) {
  std::vector<std::string> ids;
  for (const auto& [id, indices] : tasks_by_array(cluster_tasks_in(run))) ids.push_back(id);
  return ids;
}

// The local run is the shared one of support/example_run.h.
TEST(SlurmRun, TheBundledExampleGivesTheBytesOfALocalRun) {
  PANRBH_NEED_SLURM();
  const std::vector<std::string> args = example_run_args();
  const ExampleRun local = example_run();
  const Outcome expected = outcome_of(local.result, local.dir);
  ASSERT_EQ(expected.status, 0) << expected.out;
  ScratchDir slurm;
  const Outcome got = run_in(with({"--executor", "slurm"}, args), slurm.path());
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.out, expected.out);
  EXPECT_EQ(got.files, expected.files);
  EXPECT_EQ(list(slurm / "blastout").size(), 12u);
}

// A blastp stand-in that logs "<array>_<task> <arguments>" and hangs on the searches whose
// arguments hold `hang_on`, unless the file `release` exists.
std::string logging_blastp(const TourRig& rig, const std::string& hang_on) {
  return rig.tool("bp", "echo \"${SLURM_ARRAY_JOB_ID}_${SLURM_ARRAY_TASK_ID} $*\" >> '" +
                            rig.at("bp.log") + "'\n" + "case \"$*\" in *" + hang_on + "*) [ -e '" +
                            rig.at("release") + "' ] || exec sleep 60 ;; esac\n" + "exec '" +
                            kFakeTools + "/blastp_stub' \"$@\"\n");
}

TEST(SlurmRun, ATaskCancelledFromOutsideIsReportedAndResumeRunsOnlyItsSearch) {
  TourRig rig;
  small_strains(rig, 3);
  const std::vector<std::string> args =
      with({"--executor", "slurm", "--quiet"}, stub_args(rig, logging_blastp(rig, "s2.vs.s3")));
  Cluster cluster;
  std::string task;
  std::thread canceller([&] {
    if (!wait_until(
            [&] { return !lines_holding(file_lines(rig.at("bp.log")), "s2.vs.s3").empty(); },
            120)) {
      return;
    }
    const std::string line = lines_holding(file_lines(rig.at("bp.log")), "s2.vs.s3").front();
    task = line.substr(0, line.find(' '));
    cluster.slurm.cancel(task);
  });
  const RunResult cancelled = run_here(args, rig.run(), cluster);
  canceller.join();
  ASSERT_FALSE(task.empty());
  ASSERT_EQ(cancelled.status, 1) << cancelled.err;

  const std::vector<std::string> errors = lines_holding(lines_of(cancelled.out), "Error");
  ASSERT_EQ(errors.size(), 1u) << cancelled.out;
  EXPECT_EQ(errors[0].rfind("Error: Slurm task " + task +
                                " ended without finishing blastout/s2.vs.s3.out (state CANCELLED",
                            0),
            0u)
      << errors[0];
  EXPECT_EQ(lines_holding(file_lines(rig.at("bp.log")), " -query ").size(), 6u);

  write_file(rig.at("release"), "");
  write_file(rig.at("bp.log"), "");
  RunResult resumed = run_here(with({"--resume"}, args), rig.run(), cluster);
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
  bool real_cluster;  // on the real cluster, else on the one in this process
};
void PrintTo(const SlurmInterruptCase& c, std::ostream* os) {
  *os << c.name;
}

class SlurmInterrupt : public ::testing::TestWithParam<SlurmInterruptCase> {};

// The run is interrupted while one search hangs: every array of the run leaves the queue, and a
// local --resume then runs just the searches that had not finished.
TEST_P(SlurmInterrupt, CancelsEveryArrayOfTheRunAndALocalResumeFinishesIt) {
  const SlurmInterruptCase& c = GetParam();
  if (c.real_cluster) PANRBH_NEED_SLURM();
  TourRig rig;
  small_strains(rig, 3);
  const std::vector<std::string> args = stub_args(rig, logging_blastp(rig, "s1.vs.s3"));
  const std::string arrays_file = rig.run() + "/.panrbh/slurm/arrays";
  auto hanging = [&] {
    return !lines_holding(file_lines(rig.at("bp.log")), "s1.vs.s3").empty() &&
           !file_lines(arrays_file).empty();
  };
  std::vector<std::string> ids;
  int status = -1;
  std::string out, err;
  Cluster cluster;
  if (c.real_cluster) {
    LaunchOptions opt;
    opt.args = with({"--executor", "slurm"}, args);
    opt.cwd = rig.run();
    opt.out_path = rig.at("out.txt");
    opt.err_path = rig.at("err.txt");
    Launched run(opt);
    ASSERT_TRUE(wait_until(hanging, 120));
    ids = file_lines(arrays_file);
    kill(run.pid(), c.sig);
    status = run.wait(120);
    out = read_file(rig.at("out.txt"));
    err = read_file(rig.at("err.txt"));
    for (const std::string& id : run_arrays(rig.run())) ids.push_back(id);
    EXPECT_EQ(still_queued(ids), std::vector<std::string>{});
  } else {
    RunResult r;
    {
      SignalWhen interrupt(hanging, c.sig);
      r = run_here(with({"--executor", "slurm"}, args), rig.run(), cluster);
    }
    status = r.status;
    out = r.out;
    err = r.err;
    EXPECT_EQ(cluster.slurm.arrays().size(), 2u);
    // A database task whose job reported may still be ending its script.
    cluster.slurm.let_running_tasks_end();
    EXPECT_EQ(cluster.slurm.queued(), std::vector<std::string>{});
  }
  ASSERT_EQ(status, c.status) << err;
  EXPECT_EQ(out.find("main over"), std::string::npos) << out;
  EXPECT_EQ(out.find("Error"), std::string::npos) << out;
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
                         ::testing::Values(SlurmInterruptCase{"ctrl_c", SIGINT, 130, true},
                                           SlurmInterruptCase{"terminate", SIGTERM, 143, false}),
                         [](const auto& info) { return info.param.name; });

// A run killed outright (its login session gone) leaves its arrays running; the next run in the
// folder cancels them before it lays out its own, and resumes. Here the first run is cut off from
// the cluster before it is stopped, so that its cancel never arrives.
TEST(SlurmRun, ARunKilledOutrightHasItsArraysCancelledByTheNextRun) {
  TourRig rig;
  small_strains(rig, 3);
  const std::vector<std::string> args =
      with({"--executor", "slurm", "--quiet"}, stub_args(rig, logging_blastp(rig, ".vs.")));
  const std::string arrays_file = rig.run() + "/.panrbh/slurm/arrays";
  Cluster cluster;
  SeveredRunner severed(cluster.slurm);
  std::vector<std::string> left;
  {
    SignalWhen kill_it(
        [&] {
          if (file_lines(rig.at("bp.log")).empty() || file_lines(arrays_file).empty()) {
            return false;
          }
          left = file_lines(arrays_file);
          severed.cut();
          return true;
        },
        SIGTERM);
    static_cast<void>(run_here(args, rig.run(), cluster, severed));
  }
  ASSERT_EQ(left.size(), 1u);
  EXPECT_FALSE(cluster.slurm.queued().empty());

  write_file(rig.at("release"), "");
  RunResult next = run_here(with({"--resume"}, args), rig.run(), cluster);
  EXPECT_EQ(next.status, 0) << next.out << next.err;
  EXPECT_NE(next.err.find("panrbh: cancelling Slurm arrays that an earlier run in this folder "
                          "left: " +
                          left[0]),
            std::string::npos)
      << next.err;
  for (const std::string& task : cluster.slurm.queued())
    EXPECT_NE(task.rfind(left[0] + "_", 0), 0u);
  EXPECT_EQ(list(rig.run() + "/blastout").size(), 6u);
  EXPECT_EQ(file_lines(arrays_file), std::vector<std::string>{});
}

// Tasks asking for more than any node has stay pending for good: the run says so, and Ctrl-C
// still ends it with nothing queued.
TEST(SlurmRun, TasksThatCanNeverStartAreToldAndCtrlCStillCancelsThem) {
  TourRig rig;
  small_strains(rig, 2);
  Cluster cluster;
  RunResult r;
  {
    SignalWhen interrupt(
        [&] {
          // The run makes err.txt as it starts: until then there is nothing to read.
          return std::filesystem::exists(rig.at("err.txt")) &&
                 read_file(rig.at("err.txt")).find("pending for the reason PartitionConfig") !=
                     std::string::npos;
        },
        SIGINT);
    r = run_here(with({"--executor", "slurm", "--sbatch-arg=--cpus-per-task=4096"},
                      stub_args(rig, kFakeTools + "/blastp_stub")),
                 rig.run(), cluster);
  }
  ASSERT_EQ(r.status, 130) << r.err;
  EXPECT_EQ(cluster.slurm.arrays().size(), 1u);
  EXPECT_EQ(cluster.slurm.queued(), std::vector<std::string>{});
  EXPECT_NE(r.err.find("interrupted by SIGINT during the databases stage"), std::string::npos)
      << r.err;
}

struct RefusalCase {
  std::string name;
  std::function<void(FakeSlurm&)> setup;
  std::vector<std::string> options;
  std::string error;  // how the Error: line begins
};
void PrintTo(const RefusalCase& c, std::ostream* os) {
  *os << c.name;
}

class SlurmRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(SlurmRefusal, EndsTheRunWithOneErrorAndLeavesNothingQueued) {
  const RefusalCase& c = GetParam();
  TourRig rig;
  small_strains(rig, 5);
  Cluster cluster;
  c.setup(cluster.slurm);
  RunResult r = run_here(
      with(with({"--executor", "slurm"}, c.options), stub_args(rig, kFakeTools + "/blastp_stub")),
      rig.run(), cluster);
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  const std::vector<std::string> out = lines_of(r.out);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.back().rfind(c.error, 0), 0u) << r.out;
  EXPECT_EQ(lines_holding(out, "Error").size(), 1u) << r.out;
  EXPECT_NE(r.err.find("  run: stopped: the tool jobs could not be run, exit status 1\n"),
            std::string::npos)
      << r.err;
  // Tasks whose jobs reported may still be ending their script; a queue that lists nothing once
  // they have is one the run left clear.
  cluster.slurm.let_running_tasks_end();
  EXPECT_EQ(cluster.slurm.queued(), std::vector<std::string>{}) << r.err;
  EXPECT_EQ(file_lines(rig.run() + "/.panrbh/slurm/arrays"), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Slurm, SlurmRefusal,
    ::testing::Values(
        RefusalCase{"sbatch_missing",
                    [](FakeSlurm& slurm) { slurm.remove_command("sbatch"); },
                    {},
                    "Error: cannot submit the databases to Slurm: cannot start sbatch: "
                    "No such file or directory"},
        RefusalCase{"unknown_partition",
                    [](FakeSlurm&) {},
                    {"--sbatch-arg=--partition=no-such-partition"},
                    "Error: cannot submit the databases to Slurm: sbatch: exit status 1: "
                    "sbatch: error: invalid partition specified: no-such-partition"},
        // The databases' array and the first of the searches' two pass; the third is refused.
        RefusalCase{"refused_after_an_array_was_queued",
                    [](FakeSlurm& slurm) {
                      slurm.refuse_submissions_from(
                          3,
                          "sbatch: error: Batch job submission failed: Job violates "
                          "accounting/QOS policy");
                    },
                    {},
                    "Error: cannot submit the searches to Slurm: sbatch: exit status 1: "
                    "sbatch: error: Batch job submission failed: Job violates accounting/QOS "
                    "policy"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace panrbh::testing
