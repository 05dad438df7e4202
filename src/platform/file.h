// Thin owners of file descriptors: a file opened for reading and a file created for writing.
#pragma once

#include <string>
#include <string_view>

namespace panrbh::platform {

class InputFile {
 public:
  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  InputFile(InputFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  InputFile& operator=(InputFile&& other) noexcept;
  ~InputFile() { close(); }

  // Returns 0 or the error number.
  int open(const std::string& path);
  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  void close();

 private:
  int fd_ = -1;
};

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  OutputFile(OutputFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  OutputFile& operator=(OutputFile&& other) noexcept;
  ~OutputFile() { close(); }

  // Creates or truncates the file (0666 before umask). Returns 0 or the error number.
  int create(const std::string& path);
  bool is_open() const { return fd_ >= 0; }
  // Writes all of data, retrying partial writes. Returns 0 or the error number.
  int write(std::string_view data);
  // Returns 0 or the error number of the close.
  int close();

 private:
  int fd_ = -1;
};

// Writes all of data to fd, retrying partial writes and interruptions. Returns 0 or errno.
int write_all(int fd, std::string_view data);

}  // namespace panrbh::platform
