/*
 * Starts a tool from an argument vector, waits for it on the calling thread and turns its wait
 * status into an outcome that can be put into words. Each started child is entered in a shared set
 * under a mutex and taken out after the wait, so that another thread can signal whatever is
 * running. The same mutex guards the stop flag, which makes later starts fail.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fs.h"

extern char** environ;

namespace panrbh::platform {

// The kind decides how code is read: Signaled with 9 gives "killed by signal SIGKILL (9)", while
// Exited with 0 gives an empty text.
std::string ProcessOutcome::error_text() const {
  switch (kind) {
    case Kind::Exited:
      return code == 0 ? std::string() : "exit status " + std::to_string(code);
    case Kind::Signaled: {
      // Returns the name without its "SIG" prefix, or null for a number it does not know.
      const char* abbrev = sigabbrev_np(code);
      std::string name = abbrev != nullptr ? std::string("SIG") + abbrev : "unknown signal";
      return "killed by signal " + name + " (" + std::to_string(code) + ")";
    }
    case Kind::StartFailed:
      return "cannot start " + program + ": " + platform::error_text(code);
  }
  return {};
}

namespace {

// Owns the two spawn objects, so every return path of run() destroys them.
class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attr_);
    for (int fd = 0; fd <= 2; ++fd) {
      posix_spawn_file_actions_addopen(&actions_, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY,
                                       0);
    }
    // The child starts with default signal dispositions and an empty mask, whatever the
    // run has set up for itself.
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr_, &all);
    posix_spawnattr_setsigmask(&attr_, &none);
    // Without these flags posix_spawn ignores the signal sets stored above.
    posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attr_);
  }
  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attr() const { return &attr_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attr_;
};

}  // namespace

ProcessOutcome SpawnRunner::run(const std::vector<std::string>& argv) {
  ProcessOutcome outcome;
  outcome.program = argv.empty() ? std::string() : argv[0];
  if (argv.empty()) {
    outcome.kind = ProcessOutcome::Kind::StartFailed;
    outcome.code = EINVAL;
    return outcome;
  }
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  // The pointers borrow the strings of argv, which outlives the spawn call.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  SpawnSetup setup;
  pid_t pid = -1;
  {
    // Registering under the lock keeps signal_all from missing a child that has just started.
    std::lock_guard lock(mu_);
    if (stopping_) {
      outcome.kind = ProcessOutcome::Kind::StartFailed;
      outcome.code = ECANCELED;
      return outcome;
    }
    int rc = posix_spawnp(&pid, args[0], setup.actions(), setup.attr(), args.data(), environ);
    // posix_spawnp returns the error number itself; errno is not consulted.
    if (rc != 0) {
      outcome.kind = ProcessOutcome::Kind::StartFailed;
      outcome.code = rc;
      return outcome;
    }
    children_.insert(pid);
  }
  int status = 0;
  pid_t got;
  // Waits without the lock, so other runs and signal_all can go on meanwhile; a wait interrupted
  // by a signal handler is repeated.
  do {
    got = waitpid(pid, &status, 0);
  } while (got < 0 && errno == EINTR);
  {
    std::lock_guard lock(mu_);
    children_.erase(pid);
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

void SpawnRunner::signal_all(int sig) {
  std::lock_guard lock(mu_);
  stopping_ = true;
  for (pid_t pid : children_) kill(pid, sig);
}

// A child counts from its successful spawn until run() has waited for it and erased it.
size_t SpawnRunner::running() const {
  std::lock_guard lock(mu_);
  return children_.size();
}

}  // namespace panrbh::platform
