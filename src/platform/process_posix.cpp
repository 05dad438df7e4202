#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string_view>

#include "platform/errno_posix.h"
#include "platform/process.h"
#include "platform/status.h"
#include "platform/tool_guard_posix.h"

extern char** environ;

namespace panrbh::platform {

namespace {

// The names of the signals a tool is likely to die of.
const char* signal_name(int sig) {
  switch (sig) {
    case SIGHUP:
      return "SIGHUP";
    case SIGINT:
      return "SIGINT";
    case SIGQUIT:
      return "SIGQUIT";
    case SIGILL:
      return "SIGILL";
    case SIGTRAP:
      return "SIGTRAP";
    case SIGABRT:
      return "SIGABRT";
    case SIGBUS:
      return "SIGBUS";
    case SIGFPE:
      return "SIGFPE";
    case SIGKILL:
      return "SIGKILL";
    case SIGUSR1:
      return "SIGUSR1";
    case SIGSEGV:
      return "SIGSEGV";
    case SIGUSR2:
      return "SIGUSR2";
    case SIGPIPE:
      return "SIGPIPE";
    case SIGALRM:
      return "SIGALRM";
    case SIGTERM:
      return "SIGTERM";
    case SIGXCPU:
      return "SIGXCPU";
    case SIGXFSZ:
      return "SIGXFSZ";
    case SIGSYS:
      return "SIGSYS";
    default:
      return nullptr;
  }
}

// Everything the child needs, made before it is started: the child shares panrbh's memory until it
// execs the tool (vfork), so it may only make async-signal-safe calls and must not allocate.
struct ExecPlan {
  std::vector<std::string> candidates;  // paths to try in turn, as a PATH search would
  std::vector<char*> argv;
  std::vector<std::string> env_text;
  std::vector<char*> envp;
  const char* stdout_path = nullptr;  // null: the null device
  const char* stderr_path = nullptr;
};

void plan_candidates(const std::string& program, std::vector<std::string>& out) {
  if (program.find('/') != std::string::npos) {
    out.push_back(program);
    return;
  }
  const char* path = std::getenv("PATH");
  std::string_view dirs = path != nullptr ? path : "/bin:/usr/bin";
  while (true) {
    size_t colon = dirs.find(':');
    std::string_view dir = dirs.substr(0, colon);
    // An empty entry stands for the working directory.
    out.push_back((dir.empty() ? std::string(".") : std::string(dir)) + "/" + program);
    if (colon == std::string_view::npos) break;
    dirs.remove_prefix(colon + 1);
  }
}

// The inherited environment with the caller's variables set on top.
void plan_environment(const std::vector<std::string>& mine, ExecPlan& plan) {
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view entry(*e);
    std::string_view name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const std::string& m : mine) {
      if (std::string_view(m).substr(0, m.find('=')) == name) replaced = true;
    }
    if (!replaced) plan.env_text.emplace_back(entry);
  }
  plan.env_text.insert(plan.env_text.end(), mine.begin(), mine.end());
  for (std::string& e : plan.env_text) plan.envp.push_back(e.data());
  plan.envp.push_back(nullptr);
}

// In the child: reports err to the parent through the pipe and ends.
[[noreturn]] void child_fails(int report_fd, int err) {
  ssize_t ignored = ::write(report_fd, &err, sizeof err);
  static_cast<void>(ignored);
  _exit(127);
}

bool redirect(const char* path, int fd, int flags) {
  int opened = ::open(path != nullptr ? path : "/dev/null", flags, 0666);
  if (opened < 0) return false;
  if (opened != fd) {
    if (dup2(opened, fd) < 0) return false;
    ::close(opened);
  }
  return true;
}

// The child's side of a start: a process group of its own, so that stopping the tool stops the
// processes it starts too, registered with the guard before any of them exists, so none outlives
// a run that is killed outright; death with the thread that started it; default signal handling
// (every signal stays blocked until then: a handler of panrbh's run here would write into
// panrbh's memory); the standard streams; then the tool.
[[noreturn]] void exec_child(const ExecPlan& plan, pid_t parent, int report_fd, int guard) {
  setpgid(0, 0);
  if (int err = ToolGuard::announce(guard, getpid()); err != 0) child_fails(report_fd, err);
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(127);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig != SIGKILL && sig != SIGSTOP) sigaction(sig, &dfl, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (!redirect(nullptr, 0, O_RDONLY) ||
      !redirect(plan.stdout_path, 1, O_WRONLY | O_CREAT | O_TRUNC) ||
      !redirect(plan.stderr_path, 2, O_WRONLY | O_CREAT | O_TRUNC)) {
    child_fails(report_fd, errno);
  }
  char* const* envp = plan.envp.empty() ? environ : const_cast<char* const*>(plan.envp.data());
  // As a PATH search does: a file that is there but cannot be run is remembered, and the search
  // goes on.
  int err = ENOENT;
  bool denied = false;
  for (const std::string& candidate : plan.candidates) {
    execve(candidate.c_str(), plan.argv.data(), envp);
    if (errno == EACCES) denied = true;
    if (errno != ENOENT && errno != ENOTDIR && errno != EACCES) {
      err = errno;
      break;
    }
  }
  child_fails(report_fd, denied && err == ENOENT ? EACCES : err);
}

}  // namespace

Result<std::string> find_program(const std::string& program) {
  if (program.empty()) return Status("find", program, errno_code(ENOENT));
  std::vector<std::string> candidates;
  plan_candidates(program, candidates);
  bool denied = false;
  for (const std::string& candidate : candidates) {
    // As a start would: a file that is there but cannot be run (or a folder) is remembered, and
    // the search goes on.
    struct stat st;
    if (stat(candidate.c_str(), &st) != 0) continue;
    if (!S_ISDIR(st.st_mode) && access(candidate.c_str(), X_OK) == 0) return candidate;
    denied = true;
  }
  return Status("find", program, errno_code(denied ? EACCES : ENOENT));
}

bool ProcessOutcome::ended_by_request() const {
  return kind == Kind::Signaled && (code == SIGINT || code == SIGTERM);
}

std::string ProcessOutcome::error_text() const {
  switch (kind) {
    case Kind::Exited:
      return code == 0 ? std::string() : "exit status " + std::to_string(code);
    case Kind::Signaled: {
      const char* name = signal_name(code);
      return "killed by signal " + std::string(name != nullptr ? name : "unknown signal") + " (" +
             std::to_string(code) + ")";
    }
    case Kind::StartFailed:
      return "cannot start " + program + ": " + platform::error_text(errno_code(code));
  }
  return {};
}

struct SystemRunner::Children {
  mutable std::mutex mu;
  std::set<pid_t> running;
  bool stopping = false;
  ToolGuard guard;  // started with the first tool
};

SystemRunner::SystemRunner() : children_(std::make_unique<Children>()) {}
SystemRunner::~SystemRunner() = default;

ProcessOutcome SystemRunner::run(const std::vector<std::string>& argv,
                                 const StartOptions& options) {
  ProcessOutcome outcome;
  outcome.program = argv.empty() ? std::string() : argv[0];
  auto start_failed = [&outcome](int err) {
    outcome.kind = ProcessOutcome::Kind::StartFailed;
    outcome.code = err;
    return outcome;
  };
  if (argv.empty()) return start_failed(EINVAL);

  ExecPlan plan;
  plan_candidates(argv[0], plan.candidates);
  for (const std::string& a : argv) plan.argv.push_back(const_cast<char*>(a.c_str()));
  plan.argv.push_back(nullptr);
  if (!options.env.empty()) plan_environment(options.env, plan);
  if (!options.stdout_path.empty()) plan.stdout_path = options.stdout_path.c_str();
  if (!options.stderr_path.empty()) plan.stderr_path = options.stderr_path.c_str();

  // The child reports a failed start through a pipe that its exec closes.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return start_failed(errno);
  const pid_t parent = getpid();
  pid_t pid = -1;
  {
    // Registering under the lock keeps stop_all from missing a child that has just started.
    std::lock_guard lock(children_->mu);
    int refused = children_->stopping ? ECANCELED : children_->guard.start();
    if (refused == 0 && children_->running.size() >= ToolGuard::kCapacity) refused = EAGAIN;
    if (refused != 0) {
      ::close(report[0]);
      ::close(report[1]);
      return start_failed(refused);
    }
    // vfork: the child borrows panrbh's memory until its exec, instead of a copy of its page
    // tables, whose making and unmaking grew with panrbh's memory and cost more than the rest of
    // a start. This thread waits meanwhile; its signals are blocked from before the child exists
    // until it has gone on to the tool.
    const int guard = children_->guard.socket();
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    pid = vfork();
    if (pid == 0) exec_child(plan, parent, report[1], guard);
    const int fork_err = errno;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (pid < 0) {
      int err = fork_err;
      ::close(report[0]);
      ::close(report[1]);
      return start_failed(err);
    }
    // Set from both sides, so the group exists before anyone signals it.
    setpgid(pid, pid);
    children_->running.insert(pid);
  }
  ::close(report[1]);
  int child_err = 0;
  ssize_t n;
  do {
    n = ::read(report[0], &child_err, sizeof child_err);
  } while (n < 0 && errno == EINTR);
  ::close(report[0]);

  // The tool has ended once it is a zombie; reaped only after the rest, so that meanwhile its
  // group's number stays its own. Whatever it left running in its group ends with it.
  siginfo_t ended{};
  int waited;
  do {
    waited = waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOWAIT);
  } while (waited < 0 && errno == EINTR);
  if (waited == 0) kill(-pid, SIGKILL);
  {
    std::lock_guard lock(children_->mu);
    children_->running.erase(pid);
    children_->guard.withdraw(pid);
  }
  int status = 0;
  pid_t got;
  do {
    got = waitpid(pid, &status, 0);
  } while (got < 0 && errno == EINTR);
  if (n == static_cast<ssize_t>(sizeof child_err)) return start_failed(child_err);
  if (got < 0) return start_failed(errno);
  if (WIFEXITED(status)) {
    outcome.kind = ProcessOutcome::Kind::Exited;
    outcome.code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    outcome.kind = ProcessOutcome::Kind::Signaled;
    outcome.code = WTERMSIG(status);
  }
  return outcome;
}

void SystemRunner::stop_all(bool force) {
  std::lock_guard lock(children_->mu);
  children_->stopping = true;
  // Each tool leads a process group of its own: the signal reaches what it started as well.
  for (pid_t pid : children_->running) {
    if (kill(-pid, force ? SIGKILL : SIGTERM) != 0) kill(pid, force ? SIGKILL : SIGTERM);
  }
}

size_t SystemRunner::running() const {
  std::lock_guard lock(children_->mu);
  return children_->running.size();
}

}  // namespace panrbh::platform
