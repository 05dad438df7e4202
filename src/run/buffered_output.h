// An output file written in blocks, whose failures are reported where they happen: a file that
// cannot be created is reported with the caller's tag and then takes nothing; the first failed
// write is reported once, and the rest of the file is dropped.
#pragma once

#include <string>
#include <string_view>

#include "platform/file.h"

namespace panrbh {

class Console;

class BufferedOutput {
 public:
  static constexpr size_t kBlock = 64 * 1024;

  explicit BufferedOutput(Console& console) : console_(console) {}
  ~BufferedOutput() { flush(); }
  BufferedOutput(const BufferedOutput&) = delete;
  BufferedOutput& operator=(const BufferedOutput&) = delete;

  // Creates or truncates path; on failure prints create_tag, a space and the error, and returns
  // false.
  bool create(const std::string& path, std::string_view create_tag);
  bool is_open() const { return out_.is_open(); }

  // Appends to the block; a full block goes to the file.
  void append(std::string_view text) {
    if (!out_.is_open()) return;
    pending_.append(text);
    if (pending_.size() >= kBlock) flush();
  }
  void append_line(std::string_view text) {
    if (!out_.is_open()) return;
    pending_.append(text);
    pending_.push_back('\n');
    if (pending_.size() >= kBlock) flush();
  }
  void flush();

 private:
  Console& console_;
  platform::OutputFile out_;
  std::string path_;
  std::string pending_;
  bool write_failed_ = false;
};

}  // namespace panrbh
