// The run's messages. Each message reaches its stream whole, with one write, so lines of jobs that
// run at the same time never interleave. Failure lines also mark the run as not clean.
#pragma once

#include <atomic>
#include <string>
#include <string_view>

namespace panrbh {

// A line that something keeps rewriting in place on a terminal; it is wiped before any message
// goes out, so messages never land in the middle of it.
class StatusLine {
 public:
  virtual ~StatusLine() = default;
  virtual void wipe() = 0;
};

class Console {
 public:
  Console(int out_fd = 1, int err_fd = 2) : out_fd_(out_fd), err_fd_(err_fd) {}

  // A progress line on standard output; a line feed is added.
  void say(std::string_view line);
  // A failure line on standard output; a line feed is added.
  void fail(std::string_view line);
  // A failure message written exactly as given (one message has no line feed of its own).
  void fail_raw(std::string_view text);
  // A line on standard error (usage hints, input errors, summaries); a line feed is added.
  void note(std::string_view line);

  bool failure_seen() const { return failures_.load() > 0; }
  void mark_failure() { ++failures_; }
  // Failure lines printed so far (and write failures marked).
  long failures() const { return failures_.load(); }

  void set_status_line(StatusLine* line) { status_.store(line); }

  int out_fd() const { return out_fd_; }
  int err_fd() const { return err_fd_; }

 private:
  void emit(int fd, std::string_view text, bool newline);

  int out_fd_;
  int err_fd_;
  std::atomic<long> failures_{0};
  std::atomic<StatusLine*> status_{nullptr};
};

}  // namespace panrbh
