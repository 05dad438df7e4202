// Ctrl-C and termination requests during the search stage (or the database stage), and runs
// killed outright. Every search (or database build) hangs: it writes half its output and sleeps 30
// seconds, so only an interruption can end the run in the test's time.
#include <gtest/gtest.h>
#include <signal.h>

#include <functional>
#include <ostream>

#include "cli/launch.h"
#include "core/executor.h"
#include "exec/slurm_files.h"

namespace panrbh::testing {
namespace {

struct InterruptCase {
  std::string name;
  std::string mode;          // the stand-in tools' mode
  std::vector<int> signals;  // sent one after another, each once the run has taken the last
  bool to_group;             // to the run's process group, as a terminal does
  int status;
};
void PrintTo(const InterruptCase& c, std::ostream* os) {
  *os << c.name;
}

class Interrupt : public ::testing::TestWithParam<InterruptCase> {};

TEST_P(Interrupt, StopsTheToolsRemovesTheirOutputsAndExitsWith128PlusTheSignal) {
  const InterruptCase& c = GetParam();
  ToolRig rig;
  LaunchOptions opt;
  opt.args = rig.args();
  opt.cwd = rig.run();
  opt.env = rig.env(c.mode);
  opt.out_path = rig.path("out.txt");
  opt.err_path = rig.path("err.txt");
  opt.own_group = c.to_group;
  Launched run(opt);
  const bool databases = c.mode.rfind("makeblastdb:", 0) == 0;
  const std::string tool = databases ? "makeblastdb" : "blastp";
  const std::string partial = rig.run() + "/.panrbh/partial";
  // Three tools at once (the default): all slots are taken (three searches wait), and each has
  // written half its output (a database's in a folder of its own).
  ASSERT_TRUE(wait_until([&] { return rig.calls(tool).size() == 3; }, 60));
  ASSERT_TRUE(wait_until(
      [&] {
        size_t written = 0;
        for (const std::string& name : list(partial)) {
          written += databases ? list(partial + "/" + name).size() : 1;
        }
        return written == 3;
      },
      10));
  for (int sig : c.signals) {
    kill(c.to_group ? -run.pid() : run.pid(), sig);
    // Two signals of one kind pending at once would count as one request. (A run that has
    // already ended its work leaves a late signal pending as it exits.)
    ASSERT_TRUE(wait_until(
        [&] { return !signal_pending(run.pid(), sig) || !process_alive(run.pid()); }, 10));
  }
  ASSERT_EQ(run.wait(15), c.status) << read_file(rig.path("err.txt"));

  // No tool is left, and none of the waiting jobs was started.
  EXPECT_EQ(rig.calls(tool).size(), 3u);
  for (pid_t pid : rig.pids()) EXPECT_FALSE(process_alive(pid)) << pid;
  // Nothing a stopped tool was writing is left, in place or aside.
  for (const char* dir : {"blastout", ".panrbh/partial", ".panrbh/done/blastout"}) {
    EXPECT_EQ(list(rig.run() + "/" + dir), std::vector<std::string>{}) << dir;
  }
  if (databases) {
    EXPECT_EQ(list(rig.run() + "/db"), std::vector<std::string>{});
    EXPECT_EQ(list(rig.run() + "/.panrbh/done/db"), std::vector<std::string>{});
  }

  const std::string sig_name = c.signals[0] == SIGINT   ? "SIGINT"
                               : c.signals[0] == SIGHUP ? "SIGHUP"
                                                        : "SIGTERM";
  const std::string out = read_file(rig.path("out.txt"));
  EXPECT_EQ(out.find("main over"), std::string::npos) << out;
  EXPECT_EQ(out.find("Error"), std::string::npos) << out;
  const std::string err = read_file(rig.path("err.txt"));
  // The first request says what the run waits for, then how it ended.
  EXPECT_EQ(err.find("panrbh: stopping: waiting for 3 tools to end (press Ctrl-C again to kill "
                     "them)\npanrbh: interrupted by " +
                     sig_name + " during the " + (databases ? "databases" : "search") +
                     " stage; finished databases and hit tables are kept (run again with "
                     "--resume to reuse them)\npanrbh summary\n"),
            0u)
      << err;
  if (databases) {
    EXPECT_EQ(err.find("  searches:"), std::string::npos) << err;
  } else {
    EXPECT_NE(err.find("  searches: 6 needed, 0 run, 0 reused, 0 failed, 3 stopped\n"),
              std::string::npos)
        << err;
  }
  EXPECT_NE(err.find("  run: interrupted by " + sig_name + ", exit status " +
                     std::to_string(c.status) + "\n"),
            std::string::npos)
      << err;
}

INSTANTIATE_TEST_SUITE_P(
    LongRun, Interrupt,
    ::testing::Values(
        InterruptCase{"ctrl_c", "hang", {SIGINT}, false, 130},
        InterruptCase{"terminate", "hang", {SIGTERM}, false, 143},
        InterruptCase{"ctrl_c_building_databases", "makeblastdb:hang", {SIGINT}, false, 130},
        InterruptCase{"ctrl_c_twice", "hang", {SIGINT, SIGINT}, false, 130},
        // The terminal's Ctrl-C reaches the run's process group; the tools, each in a group of
        // its own, are stopped by the run.
        InterruptCase{"ctrl_c_at_terminal", "hang", {SIGINT}, true, 130},
        // A closed terminal or session ends the run as SIGTERM does.
        InterruptCase{"hangup", "hang", {SIGHUP}, false, 129},
        // The tools ignore SIGTERM: the second Ctrl-C kills them.
        InterruptCase{"stubborn_tools", "stubborn", {SIGINT, SIGINT}, false, 130},
        InterruptCase{"stubborn_tools_term_then_int", "stubborn", {SIGTERM, SIGINT}, false, 143}),
    [](const auto& info) { return info.param.name; });

// A run killed outright (SIGKILL, or the machine's out-of-memory killer) cannot stop its tools
// itself: they die with it, and so does every process they started, even one that ignores the
// hangup and termination signals. So it goes for a search with blastp, the MMseqs2 search and
// a Slurm task that runs its tools on a node. Every process of the run (panrbh, its tools, their
// helpers) carries the tool log's variable in its environment.
TEST(Interrupt, NothingARunStartedOutlivesARunThatIsKilled) {
  struct Case {
    std::string name;
    std::string mode;
    std::function<std::vector<std::string>(const ToolRig&)> args;
    std::vector<std::string> env;
    size_t tools;  // started at once
  };
  const std::vector<Case> cases = {
      {"blastp", "hang-with-helper", [](const ToolRig& rig) { return rig.args(); }, {}, 3},
      {"mmseqs2",
       "mmseqs:prefilter:hang-with-helper",
       [](const ToolRig& rig) {
         return rig.args({"--search", "mmseqs2", "--mmseqs", rig.bin("mmseqs")});
       },
       {},
       1},
      {"slurm_task",
       "hang-with-helper",
       [](const ToolRig& rig) {
         // A task's bundle of one search, as a Slurm run writes it for the node.
         ToolJob job;
         job.argv = {rig.bin("blastp"), "-out", "A.vs.B.out"};
         job.out_arg = 2;
         job.output.name = "A.vs.B";
         job.output.final_path = "A.vs.B.out";
         job.output.temp_path = "A.vs.B.part";
         job.output.record_path = "A.vs.B.record";
         job.output.log_path = "A.vs.B.log";
         make_dir(rig.run() + "/tasks");
         write_file(slurm::bundle_file(rig.run() + "/tasks", 0), slurm::encode_jobs({job}, 0, 1));
         return std::vector<std::string>{"--slurm-task", rig.run() + "/tasks"};
       },
       {"SLURM_ARRAY_TASK_ID=0"},
       1},
  };
  for (const Case& c : cases) {
    ToolRig rig;
    LaunchOptions opt;
    opt.args = c.args(rig);
    opt.cwd = rig.run();
    opt.env = rig.env(c.mode);
    opt.env.insert(opt.env.end(), c.env.begin(), c.env.end());
    opt.out_path = rig.path("out.txt");
    opt.err_path = rig.path("err.txt");
    const std::string mark = "PANRBH_TOOL_LOG=" + rig.log();
    {
      Launched run(opt);
      ASSERT_TRUE(wait_until([&] { return rig.calls("helper").size() == c.tools; }, 60))
          << c.name << "\n"
          << read_file(rig.path("err.txt"));
      // The run's guard, which ends what the tools started, keeps none of the run's files
      // open (its output, a terminal): a reader of them sees their end with the run's.
      std::vector<pid_t> guards;
      for (pid_t pid : processes_with(mark)) {
        if (read_file("/proc/" + std::to_string(pid) + "/comm") == "panrbh-guard\n") {
          guards.push_back(pid);
        }
      }
      ASSERT_EQ(guards.size(), 1u) << c.name;
      EXPECT_EQ(list("/proc/" + std::to_string(guards[0]) + "/fd"), std::vector<std::string>{"0"});
      kill(run.pid(), SIGKILL);
      ASSERT_EQ(run.wait(15), 128 + SIGKILL) << c.name;
    }
    EXPECT_TRUE(wait_until([&] { return processes_with(mark).empty(); }, 10)) << c.name;
    for (pid_t pid : processes_with(mark)) kill(pid, SIGKILL);
  }
}

// A run that ends leaves no process behind, not even for a moment: panrbh waits for everything
// it started.
TEST(Interrupt, ARunThatEndsLeavesNoProcessBehind) {
  ToolRig rig;
  LaunchOptions opt;
  opt.args = rig.args();
  opt.cwd = rig.run();
  opt.env = rig.env("real");
  opt.out_path = rig.path("out.txt");
  opt.err_path = rig.path("err.txt");
  Launched run(opt);
  ASSERT_EQ(run.wait(120), 0) << read_file(rig.path("err.txt"));
  EXPECT_EQ(processes_with("PANRBH_TOOL_LOG=" + rig.log()), std::vector<pid_t>{});
}

}  // namespace
}  // namespace panrbh::testing
