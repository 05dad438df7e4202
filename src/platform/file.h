// Owners of open files: a file opened for reading and a file created for writing. What stands
// behind them (a descriptor, a handle) stays inside the platform layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace panrbh::platform {

// The system's own handle of an open file, opaque above this layer.
using NativeHandle = intptr_t;
inline constexpr NativeHandle kNoHandle = -1;

class InputFile {
 public:
  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  InputFile(InputFile&& other) noexcept
      : handle_(other.handle_),
        path_(std::move(other.path_)),
        read_status_(std::move(other.read_status_)) {
    other.handle_ = kNoHandle;
  }
  InputFile& operator=(InputFile&& other) noexcept;
  ~InputFile() { close(); }

  Status open(const std::string& path);
  bool is_open() const { return handle_ != kNoHandle; }
  // Reads up to size bytes; 0 at the end of the data, on a failed read, or for a file that is
  // not open.
  size_t read(char* buffer, size_t size);
  // Why the last read gave 0 when that was a failure, not the end of the data.
  const Status& read_status() const { return read_status_; }
  // Moves the reading position to offset bytes from the start of the file.
  Status seek(uint64_t offset);
  // Reads size bytes from offset into out (replacing its content), whatever the position of
  // read(); fails when the file ends before them.
  Status read_at(uint64_t offset, size_t size, std::string& out);
  void close();

 private:
  NativeHandle handle_ = kNoHandle;
  std::string path_;
  Status read_status_;
};

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  OutputFile(OutputFile&& other) noexcept
      : handle_(other.handle_), owned_(other.owned_), path_(std::move(other.path_)) {
    other.handle_ = kNoHandle;
  }
  OutputFile& operator=(OutputFile&& other) noexcept;
  ~OutputFile() { static_cast<void>(close()); }

  // The process's standard output and standard error, which close() leaves open.
  static OutputFile standard_output();
  static OutputFile standard_error();

  // Creates or truncates the file (0666 before umask).
  Status create(const std::string& path);
  bool is_open() const { return handle_ != kNoHandle; }
  // Writes all of data, retrying partial writes and interruptions.
  Status write(std::string_view data);
  // Waits until everything written is on the disk, not only in the system's cache.
  Status sync();
  Status close();
  // Whether the file is a terminal.
  bool is_terminal() const;
  const std::string& path() const { return path_; }

 private:
  OutputFile(NativeHandle handle, std::string name)
      : handle_(handle), owned_(false), path_(std::move(name)) {}

  NativeHandle handle_ = kNoHandle;
  bool owned_ = true;
  std::string path_;
};

// The whole content of a file.
Result<std::string> read_whole(const std::string& path);

}  // namespace panrbh::platform
