// Starting an outside tool: straight from an argument vector (a name without a separator is
// looked up on PATH, as a command interpreter would), never through a shell, with standard input
// on the null device, standard output and error on the null device or on files, in the current
// working directory and with the inherited environment. The caller waits for the end and learns
// how it went.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace panrbh::platform {

struct ProcessOutcome {
  enum class Kind { Exited, Signaled, StartFailed };
  Kind kind = Kind::Exited;
  int code = 0;         // exit status, signal number, or the error number of the failed start
  std::string program;  // argv[0] as given

  bool ok() const { return kind == Kind::Exited && code == 0; }
  // The tool ended of an interruption or termination request (what a terminal's Ctrl-C sends
  // to every process of the foreground job), not of a fault of its own.
  bool ended_by_request() const;
  // "exit status 1", "killed by signal SIGKILL (9)", "cannot start /x/tool: No such file or
  // directory"; empty for a clean exit.
  std::string error_text() const;
};

// How a tool is started: where its standard output and error go (a file created or truncated
// for it, or the null device when the path is empty), and variables ("NAME=value") set in its
// environment on top of the inherited one.
struct StartOptions {
  std::string stdout_path;
  std::string stderr_path;
  std::vector<std::string> env;
};

// The seam between the stages and process creation, so that tests can stand in for the tools.
class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  virtual ProcessOutcome run(const std::vector<std::string>& argv, const StartOptions& options) = 0;
  ProcessOutcome run(const std::vector<std::string>& argv) { return run(argv, StartOptions{}); }
  // Asks every tool still running to stop (force: kills it outright) and starts no tool from
  // then on (an interrupted run stops its tools).
  virtual void stop_all(bool /*force*/) {}
};

// The operating system's processes.
class SystemRunner : public ProcessRunner {
 public:
  SystemRunner();
  ~SystemRunner() override;
  using ProcessRunner::run;
  ProcessOutcome run(const std::vector<std::string>& argv, const StartOptions& options) override;

  // Safe to call from any thread. From then on run() starts nothing and reports the start as
  // failed, so a job that was about to start its tool as the request came leaves no child behind.
  void stop_all(bool force) override;
  // Tools started and not yet ended.
  size_t running() const;

 private:
  struct Children;
  std::unique_ptr<Children> children_;
};

}  // namespace panrbh::platform
