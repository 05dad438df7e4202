/*
 * Starts programs, watches them by process id or by the files they write, and sets up the folder,
 * environment and current directory they run in. Paths are wide inside and UTF-8 at the edges,
 * with utf8_path and from_utf8 converting between the two. A Program inherits the environment and
 * the output handles as they stand when it is constructed, so scoped variables must be set first.
 * Environment and current folder belong to the whole process, so scoped changes reach its other
 * threads too.
 */
#include "win_support.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "platform/command_line_win.h"
#include "platform/utf16_win.h"

namespace panrbh::wintest {

// Wine's ntdll.dll exports wine_get_version and Windows' own does not. GetModuleHandleW takes no
// reference, so there is nothing to release.
bool under_wine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

fs::path own_folder() {
  std::wstring buf(32768, L'\0');
  DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
  // The returned length leaves out the terminator; without the cut the path would keep the
  // buffer's trailing zeros.
  buf.resize(n);
  return fs::path(buf).parent_path();
}

std::string utf8_path(const fs::path& p) {
  return platform::to_utf8(p.native());
}

fs::path from_utf8(const std::string& text) {
  return fs::path(*platform::to_wide(text));
}

Scratch::Scratch() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // Process id plus test name keeps a helper process apart from the test that started it. Two
  // Scratch objects alive in one test would share this path, and the second would empty the first.
  // A running test is needed, since current_test_info() is null outside one.
  path_ = fs::temp_directory_path() / from_utf8("panrbh-" + std::to_string(GetCurrentProcessId()) +
                                                "-" + info->test_suite_name() + "." + info->name());
  fs::remove_all(path_);
  fs::create_directories(path_);
}

Scratch::~Scratch() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::string install_echo(const Scratch& scratch, const std::string& folder) {
  fs::path dir = scratch.path() / from_utf8(folder);
  fs::create_directories(dir);
  fs::path tool = dir / L"arg echo.exe";
  fs::copy_file(own_folder() / L"arg_echo.exe", tool);
  return utf8_path(tool);
}

std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.push_back(utf8_path(entry.path().filename()));
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool wait_for_file(const fs::path& file) {
  for (int i = 0; i < 1200; ++i) {
    std::error_code ec;
    // An empty file does not count yet: its writer may have created it but not filled it. 1200
    // rounds of 50 ms make the minute.
    if (fs::exists(file, ec) && fs::file_size(file, ec) > 0) return true;
    Sleep(50);
  }
  return false;
}

ScopedVariable::ScopedVariable(const std::wstring& name, const std::wstring& value) : name_(name) {
  SetEnvironmentVariableW(name.c_str(), value.c_str());
}

ScopedVariable::~ScopedVariable() {
  // Unsets the variable; a value it had before is not put back.
  SetEnvironmentVariableW(name_.c_str(), nullptr);
}

namespace {

HANDLE inheritable(const fs::path& file, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
  // Full sharing lets a test read the output while the program still writes it.
  return CreateFileW(file.empty() ? L"NUL" : file.c_str(), access,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &sa, disposition,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

Program::Program(const Options& options) {
  std::string line = platform::quote_argument(utf8_path(options.exe));
  for (const std::string& a : options.args) line += " " + platform::quote_argument(a);
  std::wstring wide = *platform::to_wide(line);
  HANDLE in = inheritable({}, GENERIC_READ, OPEN_EXISTING);
  HANDLE out =
      inheritable(options.out, GENERIC_WRITE, options.out.empty() ? OPEN_EXISTING : CREATE_ALWAYS);
  // Opening one file twice would give two independent write positions, and the streams would
  // overwrite each other. One handle serves both instead.
  const bool shared = !options.err.empty() && options.err == options.out;
  HANDLE err = shared ? out
                      : inheritable(options.err, GENERIC_WRITE,
                                    options.err.empty() ? OPEN_EXISTING : CREATE_ALWAYS);
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in;
  si.hStdOutput = out;
  si.hStdError = err;
  PROCESS_INFORMATION pi{};
  // CreateProcessW may write to the command line, hence the mutable buffer. The null environment
  // hands down this process's current one.
  if (CreateProcessW(options.exe.c_str(), wide.data(), nullptr, nullptr, TRUE, options.flags,
                     nullptr, options.cwd.empty() ? nullptr : options.cwd.c_str(), &si, &pi)) {
    CloseHandle(pi.hThread);
    process_ = pi.hProcess;
    pid_ = pi.dwProcessId;
  } else {
    start_error_ = "CreateProcessW failed with error " + std::to_string(GetLastError());
  }
  // The child holds its own inherited copies, so these are closed whether or not it started. A
  // shared handle is listed once, to avoid closing it twice.
  for (HANDLE h : {in, out, shared ? INVALID_HANDLE_VALUE : err}) {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
}

Program::~Program() {
  if (process_ == nullptr) return;
  kill();
  CloseHandle(process_);
}

DWORD Program::wait() {
  DWORD code = STILL_ACTIVE;
  if (process_ != nullptr && WaitForSingleObject(process_, 300000) == WAIT_OBJECT_0) {
    GetExitCodeProcess(process_, &code);
  }
  return code;
}

void Program::kill() {
  // A zero timeout only polls, so a program that has ended keeps its exit status. TerminateProcess
  // returns before the process is gone, hence the second wait.
  if (process_ != nullptr && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
    TerminateProcess(process_, 1);
    WaitForSingleObject(process_, 60000);
  }
}

std::vector<DWORD> hanging_tools(const fs::path& dir) {
  std::vector<DWORD> pids;
  std::error_code ec;
  // With the error code, a folder that cannot be opened gives an empty list. A file 4312.pid
  // yields the id 4312.
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    if (entry.path().extension() == L".pid") {
      pids.push_back(static_cast<DWORD>(std::stoul(entry.path().stem().native())));
    }
  }
  std::sort(pids.begin(), pids.end());
  return pids;
}

std::vector<DWORD> wait_for_hanging_tools(const fs::path& dir, size_t count) {
  for (int i = 0; i < 2400 && hanging_tools(dir).size() < count; ++i) Sleep(50);
  // After a timeout the list may be shorter than count, so callers check its size.
  return hanging_tools(dir);
}

bool process_ends(DWORD pid) {
  HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid);
  // No handle is taken to mean that the process is already gone.
  if (h == nullptr) return true;
  bool ended = WaitForSingleObject(h, 60000) == WAIT_OBJECT_0;
  CloseHandle(h);
  return ended;
}

ScopedCurrentDir::ScopedCurrentDir(const fs::path& dir) : old_(fs::current_path()) {
  fs::current_path(dir);
}

ScopedCurrentDir::~ScopedCurrentDir() {
  std::error_code ignored;
  fs::current_path(old_, ignored);
}

}  // namespace panrbh::wintest
