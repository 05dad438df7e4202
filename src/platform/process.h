// Starting an outside tool: straight from an argument vector (a name without a separator is
// looked up on PATH, as a command interpreter would), never through a shell, with
// standard input, output and error on the null device, in the current working directory and with
// the inherited environment. The caller waits for the end and learns how it went.
#pragma once

#include <sys/types.h>

#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace panrbh::platform {

struct ProcessOutcome {
  enum class Kind { Exited, Signaled, StartFailed };
  Kind kind = Kind::Exited;
  int code = 0;         // exit status, signal number, or the error number of the failed start
  std::string program;  // argv[0] as given

  bool ok() const { return kind == Kind::Exited && code == 0; }
  // "exit status 1", "killed by signal SIGKILL (9)", "cannot start /x/tool: No such file or
  // directory"; empty for a clean exit.
  std::string error_text() const;
};

// The seam between the stages and process creation, so that tests can stand in for the tools.
class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  virtual ProcessOutcome run(const std::vector<std::string>& argv) = 0;
  // Sends sig to every tool still running and starts no tool from then on (an interrupted run
  // stops its tools).
  virtual void signal_all(int /*sig*/) {}
};

class SpawnRunner : public ProcessRunner {
 public:
  ProcessOutcome run(const std::vector<std::string>& argv) override;

  // Sends sig to every child still running; safe to call from any thread. From then on run()
  // starts nothing and reports the start as failed (ECANCELED), so a job that was about to start
  // its tool as the signal came leaves no child behind.
  void signal_all(int sig) override;
  size_t running() const;

 private:
  mutable std::mutex mu_;
  std::set<pid_t> children_;
  bool stopping_ = false;
};

}  // namespace panrbh::platform
