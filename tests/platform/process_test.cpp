#include "platform/process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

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

}  // namespace
}  // namespace panrbh::platform
