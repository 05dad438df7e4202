// Starting panrbh in the background for tests of long runs: its standard error on a file or on a
// pseudo-terminal, extra environment for the stand-in tools, optionally in a process group of its
// own (so that a test can signal the run and its tools at once, as a terminal's Ctrl-C does).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/scratch.h"

namespace panrbh::testing {

struct LaunchOptions {
  std::vector<std::string> args;  // panrbh's arguments
  std::string cwd;
  std::vector<std::string> env;  // "NAME=value" added to the inherited environment
  std::string out_path;          // file for standard output
  std::string err_path;          // file for standard error; empty: a pseudo-terminal
  bool own_group = false;
};

class Launched {
 public:
  explicit Launched(const LaunchOptions& opt);
  ~Launched();  // kills and reaps the run if a test left it running
  Launched(const Launched&) = delete;
  Launched& operator=(const Launched&) = delete;

  pid_t pid() const { return pid_; }
  // Waits for the end, at most timeout_seconds; the exit status or 128 + signal, -1 on timeout.
  int wait(int timeout_seconds = 120);
  // Everything written to the pseudo-terminal so far (read while waiting).
  const std::string& terminal() const { return terminal_; }

 private:
  void drain(int timeout_ms);

  pid_t pid_ = -1;
  int master_ = -1;
  int status_ = -1;
  std::string terminal_;
};

// The process exists and is not a zombie.
bool process_alive(pid_t pid);
// The processes (zombies aside) whose environment holds the entry "NAME=value": everything a run
// started with a variable of its own in its environment inherits it, whoever its parent is now.
std::vector<pid_t> processes_with(const std::string& entry);
// Polls cond every 20 ms until it holds or timeout_seconds have passed; returns its last value.
template <typename Cond>
bool wait_until(Cond cond, int timeout_seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  while (!cond()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Lines of a text file (none when it is missing).
std::vector<std::string> file_lines(const std::string& path);
// The lines that hold text.
std::vector<std::string> lines_holding(const std::vector<std::string>& lines,
                                       const std::string& text);

// sig is waiting to be taken by the process (it blocks the signals it watches in every thread).
bool signal_pending(pid_t pid, int sig);

// A scratch folder with bin/makeblastdb, bin/blastp and bin/mmseqs linked to the stand-in
// tool_wrapper, the
// wrapper's log, the three tiny3 strain files copied to in/ and an empty run folder run/.
class ToolRig {
 public:
  ToolRig();
  std::string bin(const std::string& tool) const { return dir_ / ("bin/" + tool); }
  std::string input() const { return dir_ / "in"; }
  std::string run() const { return dir_ / "run"; }
  std::string log() const { return dir_ / "tool.log"; }
  std::string path(const std::string& name) const { return dir_ / name; }
  // The wrapper's environment for a blastp mode ("real", "hang", ...).
  std::vector<std::string> env(const std::string& mode) const;
  // The logged calls of one tool, as "<pid> <tool> <arguments>".
  std::vector<std::string> calls(const std::string& tool) const;
  // Process IDs of every logged call.
  std::vector<pid_t> pids() const;
  // panrbh's arguments for a run on in/ with the wrapped tools and the thresholds 50 and 70.
  std::vector<std::string> args(const std::vector<std::string>& options = {}) const;

 private:
  ScratchDir dir_;
};

}  // namespace panrbh::testing
