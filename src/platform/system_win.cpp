// platform/system.h on Windows.
#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

#include <cstdint>

#include "platform/error_win.h"
#include "platform/process_win.h"
#include "platform/system.h"
#include "platform/utf16_win.h"

namespace panrbh::platform {

namespace {

double seconds(const FILETIME& t) {
  const uint64_t ticks = (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  return static_cast<double>(ticks) / 1e7;
}

}  // namespace

// The wide command line, split by the system's CommandLineToArgvW (the C runtime's rules but for
// a rare use of "" inside quotes).
std::vector<std::string> program_arguments(int argc, char** argv) {
  int n = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &n);
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> args;
  for (int i = 0; i < n; ++i) args.push_back(to_utf8(wide[i]));
  LocalFree(wide);
  return args;
}

CpuTimes cpu_times() {
  FILETIME created, exited, kernel, user;
  CpuTimes times;
  if (GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) {
    times.self = seconds(kernel) + seconds(user);
  }
  times.children = ended_tools_cpu_seconds();
  return times;
}

int core_count() {
  DWORD n = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  return n > 0 ? static_cast<int>(n) : 1;
}

Result<std::string> executable_path() {
  std::wstring path(32768, L'\0');
  DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  if (n == 0) return Status("resolve", "the program's path", last_win_error());
  if (n >= path.size()) {
    return Status("resolve", "the program's path", win_error(ERROR_INSUFFICIENT_BUFFER));
  }
  path.resize(n);
  return to_utf8(path);
}

std::optional<std::string> environment_variable(const std::string& name) {
  std::optional<std::wstring> wide_name = to_wide(name);
  if (!wide_name) return std::nullopt;
  DWORD size = GetEnvironmentVariableW(wide_name->c_str(), nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring value(size, L'\0');
  DWORD n = GetEnvironmentVariableW(wide_name->c_str(), value.data(), size);
  if (n >= size) return std::nullopt;
  value.resize(n);
  return to_utf8(value);
}

// A failed write is an error on Windows anyway (there is no signal to end the program); what is
// left is the dialog the system would show for a drive that is not ready. The tools inherit the
// setting.
void keep_running_on_write_failures() {
  SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS);
}

}  // namespace panrbh::platform
