// Starting an outside tool from an argument vector (a name without a separator is looked up on
// PATH, as a command interpreter would), with standard input on the null device, standard output
// and error on the null device or on files, in the current working directory and with the
// inherited environment. The caller waits for the end and learns how it went.
// On POSIX the tool is started straight, never through a shell. On Windows it is started through
// the system's command interpreter (cmd.exe /C), with every argument quoted and escaped so that
// nothing in it reaches the interpreter as an operator (platform/command_line_win.h).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/status.h"

namespace panrbh::platform {

struct ProcessOutcome {
  enum class Kind { Exited, Signaled, StartFailed };
  Kind kind = Kind::Exited;
  // Exit status, signal number, or the system's error number of the failed start. A Windows exit
  // status is 32 bits wide; one from 0x80000000 up (an NTSTATUS such as 0xC000013A, the status
  // of a program ended by Ctrl-C) is kept here as a negative number. Windows has no signals.
  int code = 0;
  std::string program;  // argv[0] as given

  bool ok() const { return kind == Kind::Exited && code == 0; }
  // The tool ended of an interruption or termination request (what a terminal's Ctrl-C sends
  // to every process of the foreground job; on Windows the status of a Ctrl-C or of stop_all),
  // not of a fault of its own.
  bool ended_by_request() const;
  // "exit status 1", "killed by signal SIGKILL (9)", "cannot start /x/tool: No such file or
  // directory"; empty for a clean exit. A Windows exit status is written in decimal, unsigned
  // ("exit status 3221225786" for 0xC000013A).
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

// Where a tool would be started from: program itself when it holds a separator, else the first
// file of that name on PATH that can be run. Fails (naming program) when there is none, with
// "Permission denied" when a file of that name is there but cannot be run.
Result<std::string> find_program(const std::string& program);

// The operating system's processes. Each tool leads a process group of its own (POSIX) or runs
// in a job object of its own (Windows), so that a stop reaches what the tool started as well, and
// neither a tool nor anything it started outlives the run, however the run ends (on POSIX a guard
// process sees to that, platform/tool_guard_posix.h). What a tool leaves running when it ends is
// ended with it.
class SystemRunner : public ProcessRunner {
 public:
  SystemRunner();
  ~SystemRunner() override;
  using ProcessRunner::run;
  ProcessOutcome run(const std::vector<std::string>& argv, const StartOptions& options) override;

  // Safe to call from any thread. From then on run() starts nothing and reports the start as
  // failed, so a job that was about to start its tool as the request came leaves no child behind.
  // On Windows, which has no request a console program in another console can be sent, both
  // ways end the tools at once (with the status 0xC000013A).
  void stop_all(bool force) override;
  // Tools started and not yet ended.
  size_t running() const;

 private:
  struct Children;
  std::unique_ptr<Children> children_;
};

}  // namespace panrbh::platform
