// Starting a tool through cmd.exe /C for real, as the Windows process start does: the command
// line from cmd_command_line, CreateProcessW with the system's cmd.exe, the null device as
// standard input, output and error. The tool is arg_echo.exe, copied into a folder whose name
// holds blanks, non-ASCII letters and cmd.exe's special characters; it writes down the
// arguments it receives. Under Wine, whose cmd.exe expands defined variables where Windows'
// does not, the expected arguments come from the model of Wine's cmd.exe.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "platform/command_line_win.h"
#include "platform/utf16_win.h"
#include "platform/windows_command_model.h"
#include "win_support.h"

// shellapi.h needs windows.h first.
#include <shellapi.h>

namespace panrbh::platform {
namespace {

using namespace wintest;

std::optional<std::string> environment_lookup(const std::string& name) {
  std::optional<std::wstring> wide = to_wide(name);
  if (!wide || wide->empty()) return std::nullopt;
  std::wstring value(32767, L'\0');
  SetLastError(0);
  DWORD n = GetEnvironmentVariableW(wide->c_str(), value.data(), 32767);
  if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
  value.resize(n);
  return to_utf8(value);
}

// Folders for the tool with blanks, non-ASCII letters and cmd.exe's special characters; the
// second has a %, which pairs with the first % of the arguments.
const std::string kToolFolder = "tool \xC3\xA9 & (1) ^x !y!";
const std::string kPercentToolFolder = "tool \xC3\xA9 & (1) 50% ^x";

class NullDevice {
 public:
  explicit NullDevice(DWORD access) {
    SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
    handle_ = CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0,
                          nullptr);
  }
  ~NullDevice() { CloseHandle(handle_); }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// Runs argv through cmd.exe /C in folder cwd; returns the exit status, or a text on failure.
std::string run_through_cmd(const std::vector<std::string>& argv, const fs::path& cwd,
                            DWORD* exit_code) {
  std::optional<std::string> line = cmd_command_line(argv);
  if (!line) return "cmd_command_line refused the arguments";
  std::optional<std::wstring> wide = to_wide(*line);
  if (!wide) return "the command line is no UTF-8";
  std::wstring system(MAX_PATH, L'\0');
  system.resize(GetSystemDirectoryW(system.data(), MAX_PATH));
  const std::wstring cmd = system + L"\\cmd.exe";

  NullDevice in(GENERIC_READ), out(GENERIC_WRITE);
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in.get();
  si.hStdOutput = out.get();
  si.hStdError = out.get();
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(cmd.c_str(), wide->data(), nullptr, nullptr, TRUE, 0, nullptr, cwd.c_str(),
                      &si, &pi)) {
    return "CreateProcessW failed: " + std::to_string(GetLastError());
  }
  WaitForSingleObject(pi.hProcess, INFINITE);
  GetExitCodeProcess(pi.hProcess, exit_code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return "";
}

struct Echo {
  std::string line;
  std::vector<std::string> argv;
};

// Reads arg_echo.out: "<bytes>:<text>\n" for the command line, then for each argument.
Echo read_echo(const fs::path& file) {
  const std::string all = read_file(file);
  std::vector<std::string> items;
  size_t pos = 0;
  while (pos < all.size()) {
    size_t colon = all.find(':', pos);
    if (colon == std::string::npos) break;
    size_t len = std::stoul(all.substr(pos, colon - pos));
    items.push_back(all.substr(colon + 1, len));
    pos = colon + 1 + len + 1;
  }
  Echo e;
  if (!items.empty()) {
    e.line = items[0];
    e.argv.assign(items.begin() + 1, items.end());
  }
  return e;
}

// Sends args to the echo tool, run in the fresh folder <scratch>\<run>, and checks that exactly
// they arrived and that nothing else ran or was redirected: the folder holds arg_echo.out alone.
void expect_delivered(const Scratch& scratch, const std::string& run, const std::string& tool,
                      std::vector<std::string> args, const std::string& label) {
  args.insert(args.begin(), tool);
  fs::path cwd = scratch.path() / from_utf8(run);
  fs::create_directories(cwd);
  DWORD code = 99;
  ASSERT_EQ(run_through_cmd(args, cwd, &code), "") << label;
  // Wine's cmd.exe now and then fails to start a tool that is there (status 9009, "not found",
  // with nothing run); seen once in many hundred starts and never on Windows. Once more, then.
  if (under_wine() && code == 9009 && names_in(cwd).empty()) {
    std::cout << "[   WINE   ] " << label << ": Wine's cmd.exe did not start the tool; once more\n";
    ASSERT_EQ(run_through_cmd(args, cwd, &code), "") << label;
  }
  EXPECT_EQ(code, 0u) << label;
  Echo echo = read_echo(cwd / L"arg_echo.out");
  // Under Wine the tool gets what Wine's cmd.exe makes of the line.
  std::vector<std::string> expected = args;
  if (under_wine()) {
    testing::CmdOutcome wine = testing::run_cmd_model(
        *cmd_command_line(args), testing::Interpreter::Wine, environment_lookup);
    EXPECT_EQ(wine.problem, "") << label;
    expected = wine.argv;
  }
  EXPECT_EQ(echo.argv, expected) << label << "\ncommand line: " << *cmd_command_line(args)
                                 << "\nthe tool got: " << echo.line;
  EXPECT_EQ(names_in(cwd), std::vector<std::string>{"arg_echo.out"}) << label;
  if (under_wine() && expected != args) {
    std::cout << "[   WINE   ] " << label << ": Wine's cmd.exe expands a variable in it\n";
  }
}

TEST(CmdStart, EachAwkwardArgumentArrivesUnchanged) {
  Scratch scratch;
  const std::string tool = install_echo(scratch, kToolFolder);
  const auto& rows = testing::awkward_arguments();
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::string run = "row " + std::to_string(i);
    expect_delivered(scratch, run, tool, {rows[i]}, run);
  }
}

TEST(CmdStart, AllAwkwardArgumentsArriveInOneCommandLine) {
  Scratch scratch;
  int run = 0;
  for (const std::string& folder : {kToolFolder, kPercentToolFolder}) {
    const std::string tool = install_echo(scratch, folder);
    const std::string label = "from " + folder + ": ";
    expect_delivered(scratch, "run " + std::to_string(run++), tool, testing::awkward_arguments(),
                     label + "all rows");
    expect_delivered(scratch, "run " + std::to_string(run++), tool,
                     {"a%", "b%", "%", "x & echo pwned > pwned.txt", "%"},
                     label + "percent signs across arguments");
  }
}

// A tool that cannot be found gives a failing status from cmd.exe, and its name runs nothing.
TEST(CmdStart, AMissingToolFailsWithNothingRunInstead) {
  Scratch scratch;
  DWORD code = 0;
  fs::path missing = scratch.path() / L"no such tool & echo pwned > pwned.txt.exe";
  ASSERT_EQ(run_through_cmd({utf8_path(missing), "x"}, scratch.path(), &code), "");
  EXPECT_NE(code, 0u);
  EXPECT_TRUE(names_in(scratch.path()).empty());
}

// quote_argument against the system's own reader of command lines.
TEST(QuoteArgument, CommandLineToArgvWReadsItBack) {
  const std::string alphabet = " \t\"\\a%^&";
  std::mt19937 gen(15);
  std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<int> length(0, 10);
  for (int round = 0; round < 2000; ++round) {
    std::vector<std::string> args = {"C:\\x y\\t.exe"};
    std::string line = "\"" + args[0] + "\"";
    for (int k = 0; k < 3; ++k) {
      std::string a;
      for (int l = length(gen); l > 0; --l) a += alphabet[pick(gen)];
      args.push_back(a);
      line += " " + quote_argument(a);
    }
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(to_wide(line)->c_str(), &argc);
    ASSERT_NE(argv, nullptr);
    std::vector<std::string> got;
    for (int i = 0; i < argc; ++i) got.push_back(to_utf8(argv[i]));
    LocalFree(argv);
    ASSERT_EQ(got, args) << line;
  }
}

}  // namespace
}  // namespace panrbh::platform
