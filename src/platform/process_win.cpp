// platform/process.h on Windows. A tool starts through the system's cmd.exe /C with the command
// line of cmd_command_line (its quoting and escaping rules stand there), in the current folder,
// with the program's environment less the variables named with a leading ^ (which no program
// uses; the escaping relies on there being none), standard input on the null device and
// standard output and error on the null device or on the files asked for. No other handle of
// the program reaches it.
//
// Each tool runs in a job object of its own, made to end every process in it when it is closed:
// the runner closes it once the tool has ended (which ends anything the tool left running), and
// the system closes it when panrbh ends, however it ends, so no tool outlives the run. The job
// also ends its processes on a crash at once instead of showing the system's crash dialog, which
// would hold the run, and its accounting gives the tool's CPU time. stop_all() ends the jobs.
//
// The tools get a console of their own without a window (CREATE_NO_WINDOW): the console's
// Ctrl-C, Ctrl-Break and close reach panrbh alone, which then stops the tools itself, as a
// process group of their own does on POSIX.
#include "platform/process_win.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/command_line_win.h"
#include "platform/error_win.h"
#include "platform/process.h"
#include "platform/status.h"
#include "platform/utf16_win.h"

namespace panrbh::platform {

namespace {

// The status of a program ended by Ctrl-C (STATUS_CONTROL_C_EXIT), which stop_all() gives the
// tools it ends.
constexpr DWORD kStoppedStatus = 0xC000013AUL;
// The longest command line cmd.exe takes, in UTF-16 units.
constexpr size_t kCmdLineLimit = 8191;

// 100 ns steps of CPU time of the tools that have ended. The job objects that count them go
// with the tools, so the sum is kept here, for the whole process, as the kernel keeps it for
// the children of a POSIX process.
std::atomic<int64_t>& ended_tool_ticks() {
  static std::atomic<int64_t> ticks{0};
  return ticks;
}

int64_t ticks(const LARGE_INTEGER& t) {
  return static_cast<int64_t>(t.QuadPart);
}

Handle open_null(DWORD access) {
  SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
  return Handle(CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING,
                            0, nullptr));
}

// A file created or truncated for the tool's output, which the tool inherits.
Handle create_for_tool(const std::string& path) {
  std::optional<std::wstring> wide = wide_path(path);
  if (!wide) return Handle();
  SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
  return Handle(CreateFileW(wide->c_str(), GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &sa,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}

std::wstring system_cmd() {
  std::wstring dir(MAX_PATH, L'\0');
  UINT n = GetSystemDirectoryW(dir.data(), MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return L"C:\\Windows\\System32\\cmd.exe";
  dir.resize(n);
  return dir + L"\\cmd.exe";
}

std::wstring_view name_of(std::wstring_view entry) {
  // A leading = belongs to the name (the hidden "=C:=C:\x" entries of the drives' folders).
  size_t eq = entry.find(L'=', 1);
  return entry.substr(0, eq);
}

bool same_name(std::wstring_view a, std::wstring_view b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// The environment block for cmd.exe: the program's own, less every variable whose name starts
// with ^, with the caller's variables set on top (names compare without regard to case, as
// Windows compares them). nullopt when a variable is no UTF-8.
std::optional<std::wstring> environment_block(const std::vector<std::string>& mine) {
  std::vector<std::wstring> set;
  for (const std::string& m : mine) {
    std::optional<std::wstring> wide = to_wide(m);
    if (!wide) return std::nullopt;
    set.push_back(std::move(*wide));
  }
  std::wstring block;
  if (wchar_t* env = GetEnvironmentStringsW()) {
    for (const wchar_t* p = env; *p != L'\0';) {
      std::wstring_view entry(p);
      p += entry.size() + 1;
      if (entry[0] == L'^') continue;
      bool replaced = false;
      for (const std::wstring& s : set)
        replaced = replaced || same_name(name_of(s), name_of(entry));
      if (replaced) continue;
      block.append(entry);
      block.push_back(L'\0');
    }
    FreeEnvironmentStringsW(env);
  }
  for (const std::wstring& s : set) {
    block.append(s);
    block.push_back(L'\0');
  }
  if (block.empty()) block.push_back(L'\0');
  block.push_back(L'\0');
  return block;
}

// Lets the tool inherit exactly the given handles and nothing else the program has open, even
// when other threads start tools or open files at the same time.
class InheritOnly {
 public:
  explicit InheritOnly(std::vector<HANDLE> handles) : handles_(std::move(handles)) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    if (!InitializeProcThreadAttributeList(list_, 1, 0, &size)) {
      error_ = GetLastError();
      list_ = nullptr;
      return;
    }
    if (!UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                   handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
      error_ = GetLastError();
    }
  }
  ~InheritOnly() {
    if (list_ != nullptr) DeleteProcThreadAttributeList(list_);
  }
  InheritOnly(const InheritOnly&) = delete;
  InheritOnly& operator=(const InheritOnly&) = delete;
  DWORD error() const { return error_; }
  LPPROC_THREAD_ATTRIBUTE_LIST list() const { return list_; }

 private:
  std::vector<HANDLE> handles_;
  std::vector<unsigned char> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
  DWORD error_ = 0;
};

// A job object that ends its processes when it is closed and when one of them crashes.
Handle make_job() {
  Handle job(CreateJobObjectW(nullptr, nullptr));
  if (!job.valid()) return job;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags =
      JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
  if (!SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits,
                               sizeof(limits))) {
    DWORD err = GetLastError();
    job.reset();
    SetLastError(err);
  }
  return job;
}

}  // namespace

double ended_tools_cpu_seconds() {
  return static_cast<double>(ended_tool_ticks().load()) / 1e7;
}

namespace {

bool is_file(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The value of an environment variable, empty when it is not set.
std::wstring environment_value(const wchar_t* name) {
  const DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
  if (n == 0) return {};
  std::wstring value(n, L'\0');
  const DWORD got = GetEnvironmentVariableW(name, value.data(), n);
  value.resize(got < n ? got : 0);
  return value;
}

std::vector<std::wstring> split_list(const std::wstring& list) {
  std::vector<std::wstring> parts;
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(L';', start);
    if (end == std::wstring::npos) end = list.size();
    if (end > start) parts.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// name as it is when it has an extension, then name with each of PATHEXT's, as cmd.exe tries
// them.
std::optional<std::wstring> with_extension(const std::wstring& name,
                                           const std::vector<std::wstring>& extensions) {
  const size_t dot = name.find_last_of(L'.');
  const size_t sep = name.find_last_of(L"\\/:");
  if (dot != std::wstring::npos && (sep == std::wstring::npos || dot > sep) && is_file(name)) {
    return name;
  }
  for (const std::wstring& ext : extensions) {
    if (is_file(name + ext)) return name + ext;
  }
  return std::nullopt;
}

}  // namespace

// As cmd.exe finds a command: a name with a separator or drive as it is, else in the current
// folder, then in each folder of PATH; with its own extension or one of PATHEXT's.
Result<std::string> find_program(const std::string& program) {
  if (program.empty()) return Status("find", program, win_error(ERROR_FILE_NOT_FOUND));
  std::optional<std::wstring> wide = wide_path(program);
  if (!wide) return Status("find", program, last_win_error());
  std::wstring pathext = environment_value(L"PATHEXT");
  if (pathext.empty()) pathext = L".COM;.EXE;.BAT;.CMD";
  const std::vector<std::wstring> extensions = split_list(pathext);
  std::vector<std::wstring> candidates = {*wide};
  if (wide->find_first_of(L"\\/:") == std::wstring::npos) {
    for (std::wstring dir : split_list(environment_value(L"PATH"))) {
      if (dir.size() >= 2 && dir.front() == L'"' && dir.back() == L'"') {
        dir = dir.substr(1, dir.size() - 2);
      }
      if (dir.empty()) continue;
      if (dir.back() != L'\\' && dir.back() != L'/') dir += L'\\';
      candidates.push_back(dir + *wide);
    }
  }
  for (const std::wstring& candidate : candidates) {
    if (std::optional<std::wstring> found = with_extension(candidate, extensions)) {
      return to_utf8(*found);
    }
  }
  return Status("find", program, win_error(ERROR_FILE_NOT_FOUND));
}

bool ProcessOutcome::ended_by_request() const {
  return kind == Kind::Exited && static_cast<uint32_t>(code) == kStoppedStatus;
}

std::string ProcessOutcome::error_text() const {
  switch (kind) {
    case Kind::Exited:
      return code == 0 ? std::string()
                       : "exit status " + std::to_string(static_cast<uint32_t>(code));
    case Kind::Signaled:
      return "killed by signal " + std::to_string(code);
    case Kind::StartFailed:
      return "cannot start " + program + ": " +
             platform::error_text(win_error(static_cast<DWORD>(code)));
  }
  return {};
}

struct SystemRunner::Children {
  mutable std::mutex mu;
  std::set<HANDLE> running;  // the job objects of the tools running
  bool stopping = false;
};

SystemRunner::SystemRunner() : children_(std::make_unique<Children>()) {}
SystemRunner::~SystemRunner() = default;

ProcessOutcome SystemRunner::run(const std::vector<std::string>& argv,
                                 const StartOptions& options) {
  ProcessOutcome outcome;
  outcome.program = argv.empty() ? std::string() : argv[0];
  auto start_failed = [&outcome](DWORD err) {
    outcome.kind = ProcessOutcome::Kind::StartFailed;
    outcome.code = static_cast<int>(err);
    return outcome;
  };
  // An argument that cannot reach a tool through cmd.exe unchanged (CR, LF, NUL) is refused.
  std::optional<std::string> line = cmd_command_line(argv);
  if (!line) return start_failed(ERROR_BAD_ARGUMENTS);
  std::optional<std::wstring> wide_line = to_wide(*line);
  if (!wide_line) return start_failed(ERROR_NO_UNICODE_TRANSLATION);
  if (wide_line->size() > kCmdLineLimit) return start_failed(ERROR_FILENAME_EXCED_RANGE);
  std::optional<std::wstring> environment = environment_block(options.env);
  if (!environment) return start_failed(ERROR_NO_UNICODE_TRANSLATION);

  Handle in = open_null(GENERIC_READ);
  if (!in.valid()) return start_failed(GetLastError());
  Handle out =
      options.stdout_path.empty() ? open_null(GENERIC_WRITE) : create_for_tool(options.stdout_path);
  if (!out.valid()) return start_failed(GetLastError());
  // Standard error shares the handle of standard output when both go to one place.
  Handle err;
  if (options.stderr_path != options.stdout_path) {
    err = options.stderr_path.empty() ? open_null(GENERIC_WRITE)
                                      : create_for_tool(options.stderr_path);
    if (!err.valid()) return start_failed(GetLastError());
  }
  HANDLE err_handle = err.valid() ? err.get() : out.get();
  std::vector<HANDLE> inherited = {in.get(), out.get()};
  if (err.valid()) inherited.push_back(err.get());
  InheritOnly inherit(inherited);
  if (inherit.list() == nullptr || inherit.error() != 0) return start_failed(inherit.error());

  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof(si);
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.StartupInfo.hStdInput = in.get();
  si.StartupInfo.hStdOutput = out.get();
  si.StartupInfo.hStdError = err_handle;
  si.lpAttributeList = inherit.list();

  Handle job = make_job();
  if (!job.valid()) return start_failed(GetLastError());
  const std::wstring cmd = system_cmd();
  PROCESS_INFORMATION pi{};
  {
    // Starting and joining the job under the lock keeps stop_all from missing a tool that has
    // just started; the tool runs only once it is in the job (it starts suspended).
    std::lock_guard lock(children_->mu);
    if (children_->stopping) return start_failed(ERROR_OPERATION_ABORTED);
    const DWORD flags = CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT |
                        EXTENDED_STARTUPINFO_PRESENT | CREATE_NO_WINDOW;
    if (!CreateProcessW(cmd.c_str(), wide_line->data(), nullptr, nullptr, TRUE, flags,
                        environment->data(), nullptr, &si.StartupInfo, &pi)) {
      return start_failed(GetLastError());
    }
    if (!AssignProcessToJobObject(job.get(), pi.hProcess)) {
      DWORD error = GetLastError();
      TerminateProcess(pi.hProcess, 1);
      CloseHandle(pi.hThread);
      CloseHandle(pi.hProcess);
      return start_failed(error);
    }
    children_->running.insert(job.get());
    ResumeThread(pi.hThread);
  }
  Handle process(pi.hProcess);
  Handle thread(pi.hThread);
  // The tool holds its own copies of the null device and the output files.
  in.reset();
  out.reset();
  err.reset();

  DWORD code = 0;
  const bool waited = WaitForSingleObject(process.get(), INFINITE) == WAIT_OBJECT_0 &&
                      GetExitCodeProcess(process.get(), &code);
  const DWORD wait_error = waited ? 0 : GetLastError();
  JOBOBJECT_BASIC_ACCOUNTING_INFORMATION used{};
  if (QueryInformationJobObject(job.get(), JobObjectBasicAccountingInformation, &used, sizeof(used),
                                nullptr)) {
    ended_tool_ticks() += ticks(used.TotalUserTime) + ticks(used.TotalKernelTime);
  }
  {
    std::lock_guard lock(children_->mu);
    children_->running.erase(job.get());
  }
  // Closing the job ends whatever the tool may have left running.
  job.reset();
  if (!waited) return start_failed(wait_error);
  outcome.kind = ProcessOutcome::Kind::Exited;
  outcome.code = static_cast<int>(code);
  return outcome;
}

void SystemRunner::stop_all(bool /*force*/) {
  std::lock_guard lock(children_->mu);
  children_->stopping = true;
  for (HANDLE job : children_->running) TerminateJobObject(job, kStoppedStatus);
}

size_t SystemRunner::running() const {
  std::lock_guard lock(children_->mu);
  return children_->running.size();
}

}  // namespace panrbh::platform
