// The Windows SystemRunner for real: tools reached through cmd.exe /C, exit statuses, refused
// arguments, the environment, the current folder, output files, stop_all() and the job objects
// that end every tool, also when the program that started them is killed.
#include <gtest/gtest.h>
#include <windows.h>

#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "platform/system.h"
#include "platform/utf16_win.h"
#include "win_support.h"

namespace panrbh::platform {
namespace {

using namespace wintest;

const std::string kToolFolder = "tool \xC3\xA9 & (1) 100%";

TEST(WindowsRunner, ReportsHowAToolEnded) {
  Scratch scratch;
  const std::string echo = install_echo(scratch, kToolFolder);
  ScopedCurrentDir cwd(scratch.path());
  // Inherited by every tool unless a case sets it itself.
  ScopedVariable exit_zero(L"ARG_ECHO_EXIT", L"0");
  SystemRunner runner;
  struct Case {
    std::string label;
    std::vector<std::string> argv;
    std::vector<std::string> env;
    ProcessOutcome::Kind kind;
    std::string error_text;  // a prefix for a failed start
  };
  const std::string missing = utf8_path(scratch.path() / L"missing & 1.exe");
  const std::vector<Case> cases = {
      {"clean exit", {echo, "a b"}, {}, ProcessOutcome::Kind::Exited, ""},
      {"exit status",
       {echo, "x"},
       {"ARG_ECHO_EXIT=3"},
       ProcessOutcome::Kind::Exited,
       "exit status 3"},
      // The caller's variable replaces an inherited one whatever the case of its name.
      {"exit status, name in other case",
       {echo},
       {"arg_echo_exit=4"},
       ProcessOutcome::Kind::Exited,
       "exit status 4"},
      // cmd.exe cannot find the tool: its own status 9009 (Wine's cmd.exe gives the same).
      {"missing tool", {missing, "x"}, {}, ProcessOutcome::Kind::Exited, "exit status 9009"},
      // A status of 0x80000000 or more is written unsigned, in decimal.
      {"NTSTATUS",
       {echo},
       {"ARG_ECHO_EXIT=-1073741819"},
       ProcessOutcome::Kind::Exited,
       "exit status 3221225477"},
      {"line feed",
       {echo, "line\nbreak"},
       {},
       ProcessOutcome::Kind::StartFailed,
       "cannot start " + echo + ": "},
      {"carriage return",
       {echo, "a\rb"},
       {},
       ProcessOutcome::Kind::StartFailed,
       "cannot start " + echo + ": "},
      {"longer than cmd.exe takes",
       {echo, std::string(8200, 'x')},
       {},
       ProcessOutcome::Kind::StartFailed,
       "cannot start " + echo + ": "},
      {"not UTF-8",
       {echo, "\xC3("},
       {},
       ProcessOutcome::Kind::StartFailed,
       "cannot start " + echo + ": "},
  };
  for (const Case& c : cases) {
    StartOptions options;
    options.env = c.env;
    ProcessOutcome o = runner.run(c.argv, options);
    EXPECT_EQ(o.kind, c.kind) << c.label << ": " << o.error_text();
    EXPECT_EQ(o.program, c.argv[0]) << c.label;
    if (c.kind == ProcessOutcome::Kind::StartFailed) {
      EXPECT_EQ(o.error_text().rfind(c.error_text, 0), 0u) << c.label << ": " << o.error_text();
      EXPECT_GT(o.error_text().size(), c.error_text.size()) << c.label << ": no system text";
    } else {
      EXPECT_EQ(o.error_text(), c.error_text) << c.label;
      EXPECT_EQ(o.ok(), c.error_text.empty()) << c.label;
    }
    EXPECT_FALSE(o.ended_by_request()) << c.label;
  }
  EXPECT_EQ(runner.running(), 0u);
  // A command line just below cmd.exe's limit is taken.
  EXPECT_TRUE(runner.run({echo, std::string(7000, 'x')}).ok());
}

// A variable whose name starts with ^ could match a %^...% that the escaping relies on never
// matching; cmd.exe gets the environment without it, and every other variable as it is.
TEST(WindowsRunner, CmdGetsTheEnvironmentLessCaretNames) {
  Scratch scratch;
  const std::string echo = install_echo(scratch, kToolFolder);
  ScopedCurrentDir cwd(scratch.path());
  ScopedVariable caret(L"^PATH^", L"x & echo pwned > pwned.txt");
  ScopedVariable exit_code(L"ARG_ECHO_EXIT", L"5");
  SystemRunner runner;
  ProcessOutcome o = runner.run({echo, "%PATH%"});
  EXPECT_EQ(o.error_text(), "exit status 5") << "ARG_ECHO_EXIT reached the tool";
  EXPECT_EQ(names_in(scratch.path()),
            (std::vector<std::string>{"arg_echo.out", "tool \xC3\xA9 & (1) 100%"}));
}

TEST(WindowsRunner, ToolsRunInTheCurrentFolderWithTheirOutputWhereAsked) {
  Scratch scratch;
  const std::string echo = install_echo(scratch, kToolFolder);
  fs::path run_folder = scratch.path() / from_utf8("run \xE4\xB8\xAD");
  fs::create_directories(run_folder / L"logs");
  ScopedCurrentDir cwd(run_folder);
  ScopedVariable print(L"ARG_ECHO_PRINT", L"1");
  SystemRunner runner;

  // By default both streams go to the null device.
  ASSERT_TRUE(runner.run({echo}).ok());
  EXPECT_EQ(names_in(run_folder), (std::vector<std::string>{"arg_echo.out", "logs"}));

  StartOptions apart;
  apart.stdout_path = "logs\\out \xC3\xA9.txt";
  apart.stderr_path = "logs\\err.txt";
  ASSERT_TRUE(runner.run({echo}, apart).ok());
  EXPECT_EQ(read_file(run_folder / from_utf8(apart.stdout_path)), "to standard output\n");
  EXPECT_EQ(read_file(run_folder / L"logs\\err.txt"), "to standard error\n");

  StartOptions together;
  together.stdout_path = together.stderr_path = "logs\\both.txt";
  // The tool leaves arg_echo.out where it ran, which tells a tool that wrote nothing from one
  // that never ran.
  fs::remove(run_folder / L"arg_echo.out");
  ASSERT_TRUE(runner.run({echo}, together).ok());
  // Once, under Wine on a busy two-core machine, this file came out empty after a clean end. A
  // tool that left no trace never started (Wine's cmd.exe, as with the 9009 of
  // cmd_start_test.cpp): under Wine alone it is started once more. One that ran still fails.
  if (under_wine() && read_file(run_folder / L"logs\\both.txt").empty() &&
      !fs::exists(run_folder / L"arg_echo.out")) {
    std::cout << "[   WINE   ] Wine's cmd.exe did not start the tool; once more\n";
    ASSERT_TRUE(runner.run({echo}, together).ok());
  }
  EXPECT_EQ(read_file(run_folder / L"logs\\both.txt"), "to standard output\nto standard error\n")
      << "the tool " << (fs::exists(run_folder / L"arg_echo.out") ? "ran" : "did not run");

  StartOptions unwritable;
  unwritable.stderr_path = "no such folder\\err.txt";
  ProcessOutcome o = runner.run({echo}, unwritable);
  EXPECT_EQ(o.kind, ProcessOutcome::Kind::StartFailed);
}

TEST(WindowsRunner, StopAllEndsRunningToolsAndStartsNoMore) {
  Scratch scratch;
  const std::string echo = install_echo(scratch, kToolFolder);
  ScopedCurrentDir cwd(scratch.path());
  SystemRunner runner;
  ProcessOutcome hung;
  {
    ScopedVariable hang(L"ARG_ECHO_HANG", L"1");
    std::thread job([&] { hung = runner.run({echo}); });
    ASSERT_TRUE(wait_for_file(scratch.path() / L"arg_echo.pid")) << "the tool never started";
    DWORD pid = std::stoul(read_file(scratch.path() / L"arg_echo.pid"));
    EXPECT_EQ(runner.running(), 1u);
    runner.stop_all(false);
    job.join();
    // The tool itself, a child of cmd.exe, has ended too, not only cmd.exe.
    EXPECT_TRUE(process_ends(pid)) << "the tool outlived stop_all";
  }
  EXPECT_EQ(runner.running(), 0u);
  EXPECT_EQ(hung.kind, ProcessOutcome::Kind::Exited);
  EXPECT_TRUE(hung.ended_by_request()) << hung.error_text();
  EXPECT_EQ(hung.error_text(), "exit status 3221225786");

  ProcessOutcome after = runner.run({echo});
  EXPECT_EQ(after.kind, ProcessOutcome::Kind::StartFailed);
  EXPECT_EQ(after.code, static_cast<int>(ERROR_OPERATION_ABORTED));
}

// The tools' CPU time comes from their job objects.
TEST(WindowsRunner, CountsTheCpuTimeOfEndedTools) {
  Scratch scratch;
  const std::string echo = install_echo(scratch, kToolFolder);
  ScopedCurrentDir cwd(scratch.path());
  SystemRunner runner;
  const CpuTimes before = cpu_times();
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(runner.run({echo}).ok());
  const CpuTimes after = cpu_times();
  EXPECT_GE(after.children, before.children);
  EXPECT_GT(after.self, 0.0);
  if (under_wine() && after.children == before.children) {
    std::cout << "[   WINE   ] Wine's job objects count no CPU time\n";
  } else {
    EXPECT_GT(after.children, before.children);
  }
}

// Run by NoToolOutlivesTheProgramThatStartedIt in a process of its own: starts a tool that
// never ends, in the folder named by PANRBH_HELPER_DIR, and waits for it.
TEST(WindowsRunnerHelper, DISABLED_StartsAToolThatNeverEnds) {
  wchar_t dir[MAX_PATH];
  DWORD n = GetEnvironmentVariableW(L"PANRBH_HELPER_DIR", dir, MAX_PATH);
  ASSERT_GT(n, 0u);
  ScopedCurrentDir cwd(fs::path(std::wstring(dir, n)));
  SystemRunner runner;
  static_cast<void>(runner.run({utf8_path(fs::current_path() / L"tool" / L"arg echo.exe")}));
}

TEST(WindowsRunner, NoToolOutlivesTheProgramThatStartedIt) {
  Scratch scratch;
  fs::create_directories(scratch.path() / L"tool");
  fs::copy_file(own_folder() / L"arg_echo.exe", scratch.path() / L"tool" / L"arg echo.exe");
  ScopedVariable hang(L"ARG_ECHO_HANG", L"1");
  ScopedVariable dir(L"PANRBH_HELPER_DIR", scratch.path().native());
  Program helper({own_folder() / L"panrbh_windows_tests.exe",
                  {"--gtest_also_run_disabled_tests",
                   "--gtest_filter=WindowsRunnerHelper.DISABLED_StartsAToolThatNeverEnds"},
                  {},
                  {},
                  {}});
  ASSERT_EQ(helper.start_error(), "");
  ASSERT_TRUE(wait_for_file(scratch.path() / L"arg_echo.pid")) << "the tool never started";
  DWORD pid = std::stoul(read_file(scratch.path() / L"arg_echo.pid"));
  HANDLE tool = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid);
  ASSERT_NE(tool, nullptr);
  // As if the run were killed: no handler, no clean-up of its own.
  helper.kill();
  EXPECT_EQ(WaitForSingleObject(tool, 60000), WAIT_OBJECT_0) << "the tool outlived its run";
  TerminateProcess(tool, 1);
  CloseHandle(tool);
}

}  // namespace
}  // namespace panrbh::platform
