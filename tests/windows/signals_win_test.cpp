// The console control handler for real: Ctrl-C and Ctrl-Break sent to the program's console
// reach the watcher, one at a time and counted; the tools, which run in a console of their own,
// do not get them and end only when the run stops them. The scene plays in a process of its
// own with a console of its own, since a console event goes to every process in the console.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "platform/signals.h"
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

struct Seen {
  std::string name;
  int exit_status;
  int count;
  bool operator==(const Seen&) const = default;
};
void PrintTo(const Seen& s, std::ostream* os) {
  *os << s.name << " " << s.exit_status << " #" << s.count;
}

// Run by ConsoleEventsReachTheWatcherAlone in a new console, in PANRBH_HELPER_DIR.
TEST(InterruptWatcherHelper, DISABLED_CtrlCInOwnConsole) {
  wchar_t dir[MAX_PATH];
  DWORD n = GetEnvironmentVariableW(L"PANRBH_HELPER_DIR", dir, MAX_PATH);
  ASSERT_GT(n, 0u);
  ScopedCurrentDir cwd(fs::path(std::wstring(dir, n)));
  const std::string echo = utf8_path(fs::current_path() / L"tool" / L"arg echo.exe");

  SystemRunner runner;
  std::mutex mu;
  std::vector<Seen> seen;
  InterruptWatcher watcher([&](const StopRequest& request, int count) {
    std::lock_guard lock(mu);
    seen.push_back({request.name, request.exit_status, count});
  });
  auto seen_count = [&] {
    std::lock_guard lock(mu);
    return seen.size();
  };
  ProcessOutcome outcome;
  ScopedVariable hang(L"ARG_ECHO_HANG", L"1");
  std::thread job([&] { outcome = runner.run({echo}); });
  const bool started = wait_for_file(fs::current_path() / L"arg_echo.pid");
  const bool sent = started && GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
  const DWORD error = GetLastError();
  const bool first = sent && eventually([&] { return seen_count() >= 1; });
  // Wine's GenerateConsoleCtrlEvent sends Ctrl-C alone.
  const bool sent_break = first && GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0);
  const bool break_sendable = sent_break || !under_wine();
  const bool second = sent_break && eventually([&] { return seen_count() >= 2; });
  // The tool is still there: the console's events did not reach it.
  const bool tool_running = runner.running() == 1;
  runner.stop_all(false);
  job.join();
  ASSERT_TRUE(started) << "the tool never started";
  ASSERT_TRUE(sent) << "GenerateConsoleCtrlEvent failed: " << error;
  EXPECT_TRUE(first) << "Ctrl-C never reached the watcher";
  if (break_sendable) {
    EXPECT_TRUE(second) << "Ctrl-Break never reached the watcher";
    EXPECT_EQ(seen, (std::vector<Seen>{{"Ctrl-C", 130, 1}, {"Ctrl-Break", 130, 2}}));
  } else {
    std::cout << "[   WINE   ] Wine sends no Ctrl-Break\n";
    EXPECT_EQ(seen, (std::vector<Seen>{{"Ctrl-C", 130, 1}}));
  }
  EXPECT_TRUE(tool_running) << "a console event reached the tool";
  EXPECT_TRUE(outcome.ended_by_request()) << outcome.error_text();
}

TEST(InterruptWatcher, ConsoleEventsReachTheWatcherAlone) {
  Scratch scratch;
  fs::create_directories(scratch.path() / L"tool");
  fs::copy_file(own_folder() / L"arg_echo.exe", scratch.path() / L"tool" / L"arg echo.exe");
  ScopedVariable dir(L"PANRBH_HELPER_DIR", scratch.path().native());
  const fs::path log = scratch.path() / L"helper.log";
  Program helper({own_folder() / L"panrbh_windows_tests.exe",
                  {"--gtest_also_run_disabled_tests",
                   "--gtest_filter=InterruptWatcherHelper.DISABLED_CtrlCInOwnConsole"},
                  {},
                  log,
                  log,
                  CREATE_NEW_CONSOLE});
  ASSERT_EQ(helper.start_error(), "");
  EXPECT_EQ(helper.wait(), 0u) << read_file(log);
}

}  // namespace
}  // namespace panrbh::platform
