#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <set>
#include <string_view>

#include "platform/errno_posix.h"
#include "platform/process.h"
#include "platform/status.h"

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

class SpawnSetup {
 public:
  explicit SpawnSetup(const StartOptions& options) {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attr_);
    posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0);
    add_output(1, options.stdout_path);
    add_output(2, options.stderr_path);
    // The child starts with default signal dispositions and an empty mask, whatever the
    // run has set up for itself.
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr_, &all);
    posix_spawnattr_setsigmask(&attr_, &none);
    posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attr_);
  }
  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attr() const { return &attr_; }

 private:
  void add_output(int fd, const std::string& path) {
    if (path.empty()) {
      posix_spawn_file_actions_addopen(&actions_, fd, "/dev/null", O_WRONLY, 0);
    } else {
      posix_spawn_file_actions_addopen(&actions_, fd, path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                       0666);
    }
  }

  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attr_;
};

}  // namespace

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
};

SystemRunner::SystemRunner() : children_(std::make_unique<Children>()) {}
SystemRunner::~SystemRunner() = default;

ProcessOutcome SystemRunner::run(const std::vector<std::string>& argv,
                                 const StartOptions& options) {
  ProcessOutcome outcome;
  outcome.program = argv.empty() ? std::string() : argv[0];
  if (argv.empty()) {
    outcome.kind = ProcessOutcome::Kind::StartFailed;
    outcome.code = EINVAL;
    return outcome;
  }
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  // The inherited environment with the caller's variables set on top.
  std::vector<std::string> env_text;
  std::vector<char*> envp;
  if (!options.env.empty()) {
    for (char** e = environ; *e != nullptr; ++e) {
      std::string_view entry(*e);
      std::string_view name = entry.substr(0, entry.find('='));
      bool replaced = false;
      for (const std::string& mine : options.env) {
        if (std::string_view(mine).substr(0, mine.find('=')) == name) replaced = true;
      }
      if (!replaced) env_text.emplace_back(entry);
    }
    env_text.insert(env_text.end(), options.env.begin(), options.env.end());
    for (std::string& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
  }

  SpawnSetup setup(options);
  pid_t pid = -1;
  {
    // Registering under the lock keeps stop_all from missing a child that has just started.
    std::lock_guard lock(children_->mu);
    if (children_->stopping) {
      outcome.kind = ProcessOutcome::Kind::StartFailed;
      outcome.code = ECANCELED;
      return outcome;
    }
    int rc = posix_spawnp(&pid, args[0], setup.actions(), setup.attr(), args.data(),
                          envp.empty() ? environ : envp.data());
    if (rc != 0) {
      outcome.kind = ProcessOutcome::Kind::StartFailed;
      outcome.code = rc;
      return outcome;
    }
    children_->running.insert(pid);
  }
  int status = 0;
  pid_t got;
  do {
    got = waitpid(pid, &status, 0);
  } while (got < 0 && errno == EINTR);
  {
    std::lock_guard lock(children_->mu);
    children_->running.erase(pid);
  }
  if (got < 0) {
    outcome.kind = ProcessOutcome::Kind::StartFailed;
    outcome.code = errno;
  } else if (WIFEXITED(status)) {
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
  for (pid_t pid : children_->running) kill(pid, force ? SIGKILL : SIGTERM);
}

size_t SystemRunner::running() const {
  std::lock_guard lock(children_->mu);
  return children_->running.size();
}

}  // namespace panrbh::platform
