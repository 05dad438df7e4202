#include "platform/process_win.h"

#include <windows.h>

#include <cstdio>
#include <optional>

#include "platform/command_line_win.h"
#include "platform/error_win.h"
#include "platform/utf16_win.h"

namespace panrbh::platform {

std::string WindowsOutcome::error_text() const {
  if (kind == Kind::StartFailed) return "cannot start " + program + ": " + windows_error_text(code);
  if (code == 0) return std::string();
  if (code >= 0xC0000000UL) {
    char hex[16];
    std::snprintf(hex, sizeof(hex), "0x%08lX", code);
    return std::string("exit status ") + hex;
  }
  return "exit status " + std::to_string(code);
}

namespace {

// An owned handle, closed at the end of its scope.
class Handle {
 public:
  explicit Handle(HANDLE h = nullptr) : h_(h) {}
  ~Handle() {
    if (h_ != nullptr && h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return h_; }
  bool valid() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE h_;
};

Handle open_null(DWORD access) {
  SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
  return Handle(CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING,
                            0, nullptr));
}

std::wstring system_cmd() {
  std::wstring dir(MAX_PATH, L'\0');
  UINT n = GetSystemDirectoryW(dir.data(), MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return L"C:\\Windows\\System32\\cmd.exe";
  dir.resize(n);
  return dir + L"\\cmd.exe";
}

// The environment for cmd.exe: the program's own, less any variable whose name starts with ^.
// cmd_command_line relies on there being none (no program uses such names), so that no %...%
// in a path or argument can expand. nullopt when there is none to leave out: the child then
// inherits the environment as it is.
std::optional<std::wstring> environment_without_caret_names() {
  wchar_t* block = GetEnvironmentStringsW();
  if (block == nullptr) return std::nullopt;
  std::wstring filtered;
  bool dropped = false;
  for (const wchar_t* p = block; *p != L'\0';) {
    std::wstring_view entry(p);
    if (entry[0] == L'^') {
      dropped = true;
    } else {
      filtered.append(entry);
      filtered.push_back(L'\0');
    }
    p += entry.size() + 1;
  }
  FreeEnvironmentStringsW(block);
  if (!dropped) return std::nullopt;
  filtered.push_back(L'\0');
  if (filtered.size() == 1) filtered.push_back(L'\0');
  return filtered;
}

// Inherits exactly the given handles (the null device) and nothing else the program has open,
// even when other threads start tools or open files at the same time.
class InheritOnly {
 public:
  explicit InheritOnly(std::vector<HANDLE> handles) : handles_(std::move(handles)) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    ok_ = InitializeProcThreadAttributeList(list_, 1, 0, &size) &&
          UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                    handles_.size() * sizeof(HANDLE), nullptr, nullptr);
    if (!ok_) error_ = GetLastError();
  }
  ~InheritOnly() {
    if (list_ != nullptr) DeleteProcThreadAttributeList(list_);
  }
  InheritOnly(const InheritOnly&) = delete;
  InheritOnly& operator=(const InheritOnly&) = delete;
  bool ok() const { return ok_; }
  DWORD error() const { return error_; }
  LPPROC_THREAD_ATTRIBUTE_LIST list() const { return list_; }

 private:
  std::vector<HANDLE> handles_;
  std::vector<unsigned char> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
  bool ok_ = false;
  DWORD error_ = 0;
};

}  // namespace

WindowsToolRunner::WindowsToolRunner() {
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (job == nullptr) {
    job_error_ = GetLastError();
    return;
  }
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof(limits))) {
    job_error_ = GetLastError();
    CloseHandle(job);
    return;
  }
  job_ = job;
}

WindowsToolRunner::~WindowsToolRunner() {
  if (job_ != nullptr) CloseHandle(static_cast<HANDLE>(job_));
}

WindowsOutcome WindowsToolRunner::run(const std::vector<std::string>& argv) {
  WindowsOutcome outcome;
  outcome.program = argv.empty() ? std::string() : argv[0];
  auto fail = [&](DWORD error) {
    outcome.kind = WindowsOutcome::Kind::StartFailed;
    outcome.code = error;
    return outcome;
  };
  if (job_ == nullptr) return fail(job_error_);
  std::optional<std::string> line = cmd_command_line(argv);
  if (!line) return fail(ERROR_INVALID_PARAMETER);
  std::optional<std::wstring> wide_line = to_wide(*line);
  if (!wide_line) return fail(ERROR_NO_UNICODE_TRANSLATION);
  // The command line of cmd.exe (cmd's own limit is 8191 characters).
  if (wide_line->size() > 8191) return fail(ERROR_FILENAME_EXCED_RANGE);

  Handle in = open_null(GENERIC_READ);
  Handle out = open_null(GENERIC_WRITE);
  if (!in.valid() || !out.valid()) return fail(GetLastError());
  InheritOnly inherit({in.get(), out.get()});
  if (!inherit.ok()) return fail(inherit.error());

  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof(si);
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.StartupInfo.hStdInput = in.get();
  si.StartupInfo.hStdOutput = out.get();
  si.StartupInfo.hStdError = out.get();
  si.lpAttributeList = inherit.list();

  std::optional<std::wstring> environment = environment_without_caret_names();
  const std::wstring cmd = system_cmd();
  PROCESS_INFORMATION pi{};
  {
    // Starting and joining the job under the lock keeps stop_all from missing a tool that has
    // just started; the tool runs only once it is in the job (it starts suspended).
    std::lock_guard lock(mu_);
    if (stopping_) return fail(ERROR_OPERATION_ABORTED);
    DWORD flags = CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT;
    if (!CreateProcessW(cmd.c_str(), wide_line->data(), nullptr, nullptr, TRUE, flags,
                        environment ? environment->data() : nullptr, nullptr, &si.StartupInfo,
                        &pi)) {
      return fail(GetLastError());
    }
    if (!AssignProcessToJobObject(static_cast<HANDLE>(job_), pi.hProcess)) {
      DWORD error = GetLastError();
      TerminateProcess(pi.hProcess, 1);
      CloseHandle(pi.hThread);
      CloseHandle(pi.hProcess);
      return fail(error);
    }
    ResumeThread(pi.hThread);
  }
  Handle process(pi.hProcess);
  Handle thread(pi.hThread);
  DWORD code = 0;
  if (WaitForSingleObject(process.get(), INFINITE) != WAIT_OBJECT_0 ||
      !GetExitCodeProcess(process.get(), &code)) {
    return fail(GetLastError());
  }
  outcome.kind = WindowsOutcome::Kind::Exited;
  outcome.code = code;
  return outcome;
}

void WindowsToolRunner::stop_all() {
  std::lock_guard lock(mu_);
  stopping_ = true;
  if (job_ != nullptr) TerminateJobObject(static_cast<HANDLE>(job_), kStoppedStatus);
}

}  // namespace panrbh::platform
