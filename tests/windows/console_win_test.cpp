// The console control handler for real: Ctrl-C sent to the program's console reaches the
// watcher with its count, and the tools started through the runner end. The scene plays in a
// process of its own with a console of its own, since Ctrl-C goes to every process in a
// console.
#include "platform/console_win.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/process_win.h"
#include "platform/utf16_win.h"
#include "win_support.h"

namespace panrbh::platform {
namespace {

using namespace wintest;

// Waits until pred holds, for at most a minute (a guard against a hang, not a timing check).
template <typename Pred>
bool eventually(Pred pred) {
  for (int i = 0; i < 1200 && !pred(); ++i) Sleep(50);
  return pred();
}

// Run by CtrlCReachesTheWatcherAndEndsTheTools in a new console, in PANRBH_HELPER_DIR.
TEST(ConsoleInterruptWatcherHelper, DISABLED_CtrlCInOwnConsole) {
  wchar_t dir[MAX_PATH];
  DWORD n = GetEnvironmentVariableW(L"PANRBH_HELPER_DIR", dir, MAX_PATH);
  ASSERT_GT(n, 0u);
  ScopedCurrentDir cwd(fs::path(std::wstring(dir, n)));
  const std::string echo = utf8_path(fs::current_path() / L"tool" / L"arg echo.exe");

  WindowsToolRunner runner;
  std::vector<std::pair<unsigned long, int>> seen;
  std::atomic<int> calls{0};
  ConsoleInterruptWatcher watcher([&](unsigned long event, int count) {
    seen.emplace_back(event, count);
    runner.stop_all();
    ++calls;
  });
  WindowsOutcome outcome;
  HANDLE tool = nullptr;
  {
    ScopedVariable hang(L"ARG_ECHO_HANG", L"1");
    std::thread job([&] { outcome = runner.run({echo}); });
    bool started = wait_for_file(fs::current_path() / L"arg_echo.pid");
    if (started) {
      DWORD pid = std::stoul(read_file(fs::current_path() / L"arg_echo.pid"));
      tool = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    }
    bool sent = started && GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
    DWORD error = GetLastError();
    if (sent) eventually([&] { return calls.load() >= 1; });
    if (!sent) runner.stop_all();
    job.join();
    ASSERT_TRUE(started) << "the tool never started";
    ASSERT_TRUE(sent) << "GenerateConsoleCtrlEvent failed: " << error;
  }
  EXPECT_TRUE(watcher.interrupted());
  EXPECT_EQ(watcher.first_event(), static_cast<unsigned long>(CTRL_C_EVENT));
  EXPECT_EQ(seen, (std::vector<std::pair<unsigned long, int>>{{CTRL_C_EVENT, 1}}));
  // The tool has ended, whether Ctrl-C ended it or the job. How cmd.exe reports it varies:
  // Windows passes on the tool's STATUS_CONTROL_C_EXIT, Wine's cmd.exe may give 0, so the run
  // must judge an interrupted tool by the watcher, not by the status.
  ASSERT_NE(tool, nullptr);
  EXPECT_EQ(WaitForSingleObject(tool, 60000), WAIT_OBJECT_0) << "the tool outlived Ctrl-C";
  DWORD tool_code = 0;
  GetExitCodeProcess(tool, &tool_code);
  CloseHandle(tool);
  std::printf("tool status %lu, cmd.exe status %lu\n", tool_code, outcome.code);
}

TEST(ConsoleInterruptWatcher, CtrlCReachesTheWatcherAndEndsTheTools) {
  Scratch scratch;
  fs::create_directories(scratch.path() / L"tool");
  fs::copy_file(own_folder() / L"arg_echo.exe", scratch.path() / L"tool" / L"arg echo.exe");
  ScopedVariable dir(L"PANRBH_HELPER_DIR", scratch.path().native());

  const fs::path log = scratch.path() / L"helper.log";
  SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
  HANDLE out =
      CreateFileW(log.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(out, INVALID_HANDLE_VALUE);
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring line = L"\"" + std::wstring(self) +
                      L"\" --gtest_also_run_disabled_tests"
                      L" --gtest_filter=ConsoleInterruptWatcherHelper.DISABLED_CtrlCInOwnConsole";
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = out;
  si.hStdError = out;
  PROCESS_INFORMATION helper{};
  ASSERT_TRUE(CreateProcessW(self, line.data(), nullptr, nullptr, TRUE, CREATE_NEW_CONSOLE, nullptr,
                             nullptr, &si, &helper));
  CloseHandle(out);
  CloseHandle(helper.hThread);
  DWORD code = 1;
  WaitForSingleObject(helper.hProcess, INFINITE);
  GetExitCodeProcess(helper.hProcess, &code);
  CloseHandle(helper.hProcess);
  EXPECT_EQ(code, 0u) << read_file(log);
  if (std::getenv("PANRBH_SHOW_HELPER") != nullptr) std::printf("%s", read_file(log).c_str());
}

}  // namespace
}  // namespace panrbh::platform
