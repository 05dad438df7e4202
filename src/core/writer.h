// An output file written in blocks, whose failures are reported where they happen: the first
// failed write (or close) is reported once with the writer's tag, marks the run as failed, and
// the rest of the file is dropped, as the run goes on. A file that could not be created takes
// nothing; its creator reports that with its own tag.
#pragma once

#include <string>
#include <string_view>

#include "platform/file.h"
#include "platform/status.h"

namespace panrbh {

class Console;

class BufferedWriter {
 public:
  // Gathered text goes to the file once it reaches a block.
  static constexpr size_t kBlockBytes = size_t{64} << 10;
  // The tables: rows are gathered up to this much between the points where their writers flush.
  static constexpr size_t kTableBlockBytes = size_t{1} << 20;

  BufferedWriter(Console& console, std::string_view write_tag, size_t block = kBlockBytes)
      : console_(console), write_tag_(write_tag), block_(block) {}
  ~BufferedWriter() { close(); }
  BufferedWriter(const BufferedWriter&) = delete;
  BufferedWriter& operator=(const BufferedWriter&) = delete;

  // Creates or truncates path; the failure is returned for the caller to report. Failures name
  // the file as shown, when given (a file written under a temporary name is reported by the
  // name it will have).
  platform::Status create(const std::string& path, const std::string& shown = {});
  bool is_open() const { return out_.is_open(); }

  // Text reaches the file in whole lines: append() gathers part of a line, append_line() ends it
  // and hands a full block to the file.
  void append(std::string_view text) {
    if (out_.is_open()) pending_.append(text);
  }
  void append(char c) {
    if (out_.is_open()) pending_.push_back(c);
  }
  void append_line(std::string_view text) {
    if (!out_.is_open()) return;
    pending_.append(text);
    pending_.push_back('\n');
    if (pending_.size() >= block_) flush();
  }
  // Hands everything gathered to the file now.
  void flush();
  // Flushes and closes; a failed close is reported like a failed write.
  void close();
  // What the file is made from could not be had (status says what): reported like a failed
  // write, unless one was reported already, and the rest of the file is dropped likewise.
  void fail(const platform::Status& status);
  // A write or the close failed, so the file is incomplete.
  bool failed() const { return failed_; }

 private:
  void report(const platform::Status& status);

  Console& console_;
  std::string write_tag_;
  size_t block_;
  platform::OutputFile out_;
  std::string shown_;
  std::string pending_;
  bool failed_ = false;
};

}  // namespace panrbh
