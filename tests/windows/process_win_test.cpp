// The Windows tool runner for real: exit statuses through cmd.exe, the current folder, the job
// object that ends every tool on stop_all() and when the program that started them is killed.
#include "platform/process_win.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/utf16_win.h"
#include "win_support.h"

namespace panrbh::platform {
namespace {

using namespace wintest;

const std::string kToolFolder = "tool \xC3\xA9 & (1)";

TEST(WindowsToolRunner, ReportsHowAToolEnded) {
  Scratch scratch;
  const std::string echo = install_echo(scratch, kToolFolder);
  ScopedCurrentDir cwd(scratch.path());
  WindowsToolRunner runner;
  {
    WindowsOutcome o = runner.run({echo, "a b"});
    EXPECT_TRUE(o.ok()) << o.error_text();
    EXPECT_EQ(o.error_text(), "");
  }
  {
    ScopedVariable exit_code(L"ARG_ECHO_EXIT", L"3");
    WindowsOutcome o = runner.run({echo, "x"});
    EXPECT_EQ(o.kind, WindowsOutcome::Kind::Exited);
    EXPECT_EQ(o.code, 3u);
    EXPECT_EQ(o.error_text(), "exit status 3");
  }
  {
    // cmd.exe cannot find the tool: its own status 9009 (Wine's cmd.exe gives the same).
    WindowsOutcome o = runner.run({utf8_path(scratch.path() / L"missing.exe"), "x"});
    EXPECT_EQ(o.kind, WindowsOutcome::Kind::Exited);
    EXPECT_EQ(o.code, 9009u);
    EXPECT_EQ(o.error_text(), "exit status 9009");
  }
  {
    WindowsOutcome o = runner.run({echo, "line\nbreak"});
    EXPECT_EQ(o.kind, WindowsOutcome::Kind::StartFailed);
    EXPECT_EQ(o.code, static_cast<unsigned long>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(o.error_text().rfind("cannot start " + echo + ": ", 0), 0u) << o.error_text();
  }
}

TEST(WindowsToolRunner, RefusesACommandLineLongerThanCmdTakes) {
  Scratch scratch;
  const std::string echo = install_echo(scratch, kToolFolder);
  ScopedCurrentDir cwd(scratch.path());
  WindowsToolRunner runner;
  WindowsOutcome o = runner.run({echo, std::string(8200, 'x')});
  EXPECT_EQ(o.kind, WindowsOutcome::Kind::StartFailed);
  EXPECT_EQ(o.code, static_cast<unsigned long>(ERROR_FILENAME_EXCED_RANGE));
  EXPECT_TRUE(runner.run({echo, std::string(7000, 'x')}).ok());
}

// A variable whose name starts with ^ could match a %^...% that the escaping relies on never
// matching; cmd.exe gets the environment without it, and every other variable as it is.
TEST(WindowsToolRunner, CmdGetsTheEnvironmentLessCaretNames) {
  Scratch scratch;
  const std::string echo = install_echo(scratch, kToolFolder);
  ScopedCurrentDir cwd(scratch.path());
  ScopedVariable caret(L"^PATH^", L"x & echo pwned > pwned.txt");
  ScopedVariable exit_code(L"ARG_ECHO_EXIT", L"5");
  WindowsToolRunner runner;
  WindowsOutcome o = runner.run({echo, "%PATH%"});
  EXPECT_EQ(o.kind, WindowsOutcome::Kind::Exited);
  EXPECT_EQ(o.code, 5u) << "ARG_ECHO_EXIT reached the tool";
  EXPECT_EQ(names_in(scratch.path()),
            (std::vector<std::string>{"arg_echo.out", "tool \xC3\xA9 & (1)"}));
}

TEST(WindowsToolRunner, ToolsRunInTheCurrentFolder) {
  Scratch scratch;
  const std::string echo = install_echo(scratch, kToolFolder);
  fs::path run_folder = scratch.path() / from_utf8("run \xE4\xB8\xAD");
  fs::create_directories(run_folder);
  ScopedCurrentDir cwd(run_folder);
  WindowsToolRunner runner;
  ASSERT_TRUE(runner.run({echo}).ok());
  EXPECT_EQ(names_in(run_folder), std::vector<std::string>{"arg_echo.out"});
}

TEST(WindowsToolRunner, StopAllEndsRunningToolsAndStartsNoMore) {
  Scratch scratch;
  const std::string echo = install_echo(scratch, kToolFolder);
  ScopedCurrentDir cwd(scratch.path());
  WindowsToolRunner runner;
  WindowsOutcome hung;
  {
    ScopedVariable hang(L"ARG_ECHO_HANG", L"1");
    std::thread job([&] { hung = runner.run({echo}); });
    ASSERT_TRUE(wait_for_file(scratch.path() / L"arg_echo.pid")) << "the tool never started";
    DWORD pid = std::stoul(read_file(scratch.path() / L"arg_echo.pid"));
    HANDLE tool = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid);
    ASSERT_NE(tool, nullptr);
    runner.stop_all();
    job.join();
    // The tool itself, a child of cmd.exe, has ended too, not only cmd.exe.
    EXPECT_EQ(WaitForSingleObject(tool, 60000), WAIT_OBJECT_0);
    CloseHandle(tool);
  }
  EXPECT_EQ(hung.kind, WindowsOutcome::Kind::Exited);
  EXPECT_EQ(hung.code, WindowsToolRunner::kStoppedStatus);
  EXPECT_EQ(hung.error_text(), "exit status 0xC000013A");

  WindowsOutcome after = runner.run({echo});
  EXPECT_EQ(after.kind, WindowsOutcome::Kind::StartFailed);
  EXPECT_EQ(after.code, static_cast<unsigned long>(ERROR_OPERATION_ABORTED));
}

// Run by NoToolOutlivesTheProgramThatStartedIt in a process of its own: starts a tool that
// never ends, in the folder named by PANRBH_HELPER_DIR, and waits for it.
TEST(WindowsToolRunnerHelper, DISABLED_StartsAToolThatNeverEnds) {
  wchar_t dir[MAX_PATH];
  DWORD n = GetEnvironmentVariableW(L"PANRBH_HELPER_DIR", dir, MAX_PATH);
  ASSERT_GT(n, 0u);
  ScopedCurrentDir cwd(fs::path(std::wstring(dir, n)));
  WindowsToolRunner runner;
  runner.run({utf8_path(fs::current_path() / L"tool" / L"arg echo.exe")});
}

TEST(WindowsToolRunner, NoToolOutlivesTheProgramThatStartedIt) {
  Scratch scratch;
  fs::create_directories(scratch.path() / L"tool");
  fs::copy_file(own_folder() / L"arg_echo.exe", scratch.path() / L"tool" / L"arg echo.exe");

  ScopedVariable hang(L"ARG_ECHO_HANG", L"1");
  ScopedVariable dir(L"PANRBH_HELPER_DIR", scratch.path().native());
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring line = L"\"" + std::wstring(self) +
                      L"\" --gtest_also_run_disabled_tests"
                      L" --gtest_filter=WindowsToolRunnerHelper.DISABLED_StartsAToolThatNeverEnds";
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION helper{};
  ASSERT_TRUE(CreateProcessW(self, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                             &helper));
  CloseHandle(helper.hThread);
  ASSERT_TRUE(wait_for_file(scratch.path() / L"arg_echo.pid")) << "the tool never started";
  DWORD pid = std::stoul(read_file(scratch.path() / L"arg_echo.pid"));
  HANDLE tool = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid);
  ASSERT_NE(tool, nullptr);

  // As if the run were killed: no handler, no clean-up of its own.
  TerminateProcess(helper.hProcess, 1);
  WaitForSingleObject(helper.hProcess, INFINITE);
  CloseHandle(helper.hProcess);
  EXPECT_EQ(WaitForSingleObject(tool, 60000), WAIT_OBJECT_0) << "the tool outlived its run";
  TerminateProcess(tool, 1);
  CloseHandle(tool);
}

}  // namespace
}  // namespace panrbh::platform
