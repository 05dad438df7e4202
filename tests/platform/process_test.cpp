#include "platform/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/launch.h"
#include "support/scratch.h"

namespace panrbh::platform {
namespace {

TEST(SystemRunner, ReportsHowAToolEnded) {
  struct Case {
    std::vector<std::string> argv;
    ProcessOutcome::Kind kind;
    int code;
    std::string text;
  };
  const std::vector<Case> cases = {
      {{"true"}, ProcessOutcome::Kind::Exited, 0, ""},
      {{"sh", "-c", "exit 3"}, ProcessOutcome::Kind::Exited, 3, "exit status 3"},
      {{"sh", "-c", "kill -KILL $$"},
       ProcessOutcome::Kind::Signaled,
       9,
       "killed by signal SIGKILL (9)"},
      {{"/no/such/tool", "x"},
       ProcessOutcome::Kind::StartFailed,
       ENOENT,
       "cannot start /no/such/tool: No such file or directory"},
      {{"/dev/null"},
       ProcessOutcome::Kind::StartFailed,
       EACCES,
       "cannot start /dev/null: Permission denied"},
  };
  SystemRunner runner;
  for (const Case& c : cases) {
    ProcessOutcome o = runner.run(c.argv);
    EXPECT_EQ(o.kind, c.kind) << c.argv[0];
    EXPECT_EQ(o.code, c.code) << c.argv[0];
    EXPECT_EQ(o.error_text(), c.text) << c.argv[0];
    EXPECT_EQ(o.ok(), c.text.empty());
  }
  EXPECT_EQ(runner.running(), 0u);
}

TEST(SystemRunner, ArgumentsReachTheToolUnchangedWithNoShell) {
  testing::ScratchDir dir;
  // The tool writes each argument on a line of its own into the file named by its first.
  std::string tool = dir / "record";
  testing::write_script(
      tool,
      "#!/bin/sh\nout=$1; shift\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$out\"\n");
  const std::vector<std::string> nasty = {"a;b",
                                          "x && touch pwned",
                                          "p|q",
                                          "> redirected",
                                          "$(touch pwned)",
                                          "`touch pwned`",
                                          "\"quoted\"",
                                          "'single'",
                                          "two words",
                                          "",
                                          "tab\there",
                                          "naïve",
                                          "*",
                                          "%PATH%",
                                          "^&<>"};
  std::vector<std::string> argv{tool, dir / "args"};
  argv.insert(argv.end(), nasty.begin(), nasty.end());
  SystemRunner runner;
  {
    testing::WorkingDir cwd(dir.path());
    ProcessOutcome o = runner.run(argv);
    ASSERT_TRUE(o.ok()) << o.error_text();
  }
  std::string expected;
  for (const std::string& a : nasty) expected += a + "\n";
  EXPECT_EQ(testing::read_file(dir / "args"), expected);
  EXPECT_FALSE(testing::exists(dir / "pwned"));
  EXPECT_FALSE(testing::exists(dir / "redirected"));
}

TEST(SystemRunner, ToolRunsInTheWorkingDirectoryWithNullStreams) {
  testing::ScratchDir dir;
  std::string tool = dir / "probe";
  // Reading stdin must see end of file at once; stdout and stderr go nowhere.
  testing::write_script(tool,
                        "#!/bin/sh\npwd > where\nif read line; then echo got > stdin; fi\n"
                        "echo noise; echo noise >&2\no=$(readlink /proc/$$/fd/1); e=$(readlink "
                        "/proc/$$/fd/2); echo \"$o $e\" > std\n");
  SystemRunner runner;
  {
    testing::WorkingDir cwd(dir.path());
    ASSERT_TRUE(runner.run({tool}).ok());
  }
  EXPECT_EQ(testing::read_file(dir / "where"), dir.path() + "\n");
  EXPECT_FALSE(testing::exists(dir / "stdin"));
  EXPECT_EQ(testing::read_file(dir / "std"), "/dev/null /dev/null\n");
}

TEST(SystemRunner, OutputsToFilesAndVariablesOnTopOfTheEnvironment) {
  testing::ScratchDir dir;
  SystemRunner runner;
  StartOptions options;
  options.stdout_path = dir / "out";
  options.stderr_path = dir / "err";
  // HOME is replaced, a value with blanks and '=' arrives whole, PATH is still inherited.
  options.env = {"HOME=/elsewhere", "PANRBH_PROBE=a b=c"};
  testing::write_file(dir / "out", "stale text that must go\n");
  ASSERT_TRUE(
      runner
          .run({"sh", "-c", "echo \"$HOME|$PANRBH_PROBE\"; echo to-err >&2; echo ${PATH:+path}"},
               options)
          .ok());
  EXPECT_EQ(testing::read_file(dir / "out"), "/elsewhere|a b=c\npath\n");
  EXPECT_EQ(testing::read_file(dir / "err"), "to-err\n");
}

// An interrupted run stops its tools; a job that reaches its tool only afterwards starts nothing,
// so no tool outlives the run.
TEST(SystemRunner, SignalAllStopsTheRunningToolsAndStartsNoMore) {
  testing::ScratchDir dir;
  SystemRunner runner;
  ProcessOutcome stopped;
  std::thread job([&] { stopped = runner.run({"sleep", "30"}); });
  while (runner.running() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  runner.stop_all(false);
  job.join();
  EXPECT_EQ(stopped.error_text(), "killed by signal SIGTERM (15)");

  ProcessOutcome late = runner.run({"touch", dir / "started"});
  EXPECT_EQ(late.kind, ProcessOutcome::Kind::StartFailed);
  EXPECT_EQ(late.code, ECANCELED);
  EXPECT_FALSE(testing::exists(dir / "started"));
  EXPECT_EQ(runner.running(), 0u);
}

// A process that a tool leaves running (one that ignores the hangup and termination signals and
// keeps writing a file) ends with the tool, however the tool ends; and the runner leaves no
// process of its own behind once it is gone.
TEST(SystemRunner, NoProcessThatAToolStartedOutlivesTheTool) {
  struct Case {
    std::string ending;  // how the tool ends once its helper is running
    std::string text;
  };
  const std::vector<Case> cases = {
      {"exit 0", ""},
      {"exit 3", "exit status 3"},
      {"kill -KILL $$", "killed by signal SIGKILL (9)"},
  };
  for (const Case& c : cases) {
    testing::ScratchDir dir;
    const std::string tool = dir / "tool";
    testing::write_script(
        tool,
        "#!/bin/sh\n"
        "sh -c 'trap \"\" HUP TERM; echo $$ > \"$HELPER.new\"; mv \"$HELPER.new\" \"$HELPER\"\n"
        "  i=0; while [ $i -lt 300 ]; do echo $i > \"$HELPER.beat\"; sleep 0.1; "
        "i=$((i+1)); done' < /dev/null > /dev/null 2>&1 &\n"
        "while [ ! -s \"$HELPER\" ]; do sleep 0.01; done\n" +
            c.ending + "\n");
    StartOptions options;
    options.env = {"HELPER=" + (dir / "helper")};
    pid_t helper = 0;
    {
      SystemRunner runner;
      ProcessOutcome o = runner.run({tool}, options);
      EXPECT_EQ(o.error_text(), c.text) << c.ending;
      helper = static_cast<pid_t>(std::stol(testing::read_file(dir / "helper")));
    }
    EXPECT_TRUE(testing::wait_until([&] { return !testing::process_alive(helper); }, 10))
        << c.ending;
    if (testing::process_alive(helper)) kill(helper, SIGKILL);
    siginfo_t info{};
    EXPECT_EQ(waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT), -1);
    EXPECT_EQ(errno, ECHILD);
  }
}

// The children of this process named panrbh-guard that are running (not zombies).
std::vector<pid_t> running_guards() {
  std::vector<pid_t> found;
  for (const auto& proc : std::filesystem::directory_iterator("/proc")) {
    std::ifstream in(proc.path() / "stat");
    std::string text;
    if (!std::getline(in, text)) continue;
    // "pid (comm) state ppid ..."
    const size_t close = text.rfind(')');
    if (close == std::string::npos ||
        text.compare(text.find('(') + 1, close - text.find('(') - 1, "panrbh-guard") != 0) {
      continue;
    }
    std::istringstream rest(text.substr(close + 2));
    char state = 0;
    pid_t ppid = 0;
    rest >> state >> ppid;
    if (ppid == getpid() && state != 'Z') found.push_back(std::stoi(text));
  }
  return found;
}

// The guard that kills the tools' processes when the run ends is a child of the runner's
// process; one that someone killed is replaced at the next start, so tools still start.
TEST(SystemRunner, StartsToolsAfterItsGuardWasKilled) {
  {
    SystemRunner runner;
    ASSERT_TRUE(runner.run({"true"}).ok());
    const std::vector<pid_t> first = running_guards();
    ASSERT_EQ(first.size(), 1u);
    kill(first[0], SIGKILL);
    ASSERT_TRUE(testing::wait_until([] { return running_guards().empty(); }, 10));
    ProcessOutcome o = runner.run({"true"});
    EXPECT_TRUE(o.ok()) << o.error_text();
    EXPECT_EQ(running_guards().size(), 1u);
  }
  siginfo_t info{};
  EXPECT_EQ(waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT), -1);
  EXPECT_EQ(errno, ECHILD);
}

}  // namespace
}  // namespace panrbh::platform
