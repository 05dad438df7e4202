// The run's messages. Each message reaches its stream whole, with one write, so lines of jobs that
// run at the same time never interleave. Failure lines also mark the run as not clean.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"
#include "platform/status.h"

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
  // Standard output and standard error.
  Console();
  // Other streams, owned by the caller (both may be one file).
  Console(platform::OutputFile& out, platform::OutputFile& err) : out_(&out), err_(&err) {}
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // A progress line on standard output; a line feed is added.
  void say(std::string_view line);
  // A failure line on standard output; a line feed is added.
  void fail(std::string_view line);
  // A failure line made of a tag ("openblastoutERR:"), a space and the failure's text.
  void fail(std::string_view tag, const platform::Status& status);
  // A failure message written exactly as given (one message has no line feed of its own).
  void fail_raw(std::string_view text);
  // A line on standard error (usage hints, summaries); a line feed is added.
  void note(std::string_view line);
  // A note of the run's own on standard error: "panrbh: " and the text (core/notes.h) or the
  // failure's text; a line feed is added.
  void tell(std::string_view text);
  void tell(const platform::Status& failure) { tell(failure.text()); }
  // Text on standard error exactly as given, without wiping the status line (its own writer).
  void status_text(std::string_view text);

  bool failure_seen() const { return failures_.load() > 0; }
  void mark_failure() { ++failures_; }
  // Failure lines printed so far (and write failures marked).
  long failures() const { return failures_.load(); }
  // The first kKeptFailureLines failure lines, as printed (without their line feed), for the
  // run's page.
  static constexpr size_t kKeptFailureLines = 20;
  std::vector<std::string> failure_lines() const;

  void set_status_line(StatusLine* line) { status_.store(line); }
  // Standard error is a terminal, where a status line can be rewritten in place.
  bool err_is_terminal() const { return err_->is_terminal(); }

 private:
  void emit(platform::OutputFile& to, std::string_view text, bool newline);
  void keep_failure(std::string_view line);

  platform::OutputFile std_out_;
  platform::OutputFile std_err_;
  platform::OutputFile* out_;
  platform::OutputFile* err_;
  std::atomic<long> failures_{0};
  std::atomic<StatusLine*> status_{nullptr};
  mutable std::mutex kept_mutex_;
  std::vector<std::string> kept_;
};

}  // namespace panrbh
