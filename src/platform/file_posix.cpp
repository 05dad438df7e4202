/*
 * Implements the file owners over POSIX descriptors. The descriptor sits in handle_, where
 * kNoHandle marks an object that is closed or moved from; open() and create() first let go of what
 * the object held. A failed system call comes back as a Status built from errno and the path,
 * except in InputFile::read(), which returns 0 and leaves the reason in read_status_.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/errno_posix.h"
#include "platform/file.h"

namespace panrbh::platform {

namespace {

int fd_of(NativeHandle handle) {
  return static_cast<int>(handle);
}

}  // namespace

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    // The descriptor held so far would leak if it were overwritten unclosed.
    close();
    handle_ = other.handle_;
    path_ = std::move(other.path_);
    read_status_ = std::move(other.read_status_);
    // Without this both objects would close the same descriptor number.
    other.handle_ = kNoHandle;
  }
  return *this;
}

Status InputFile::open(const std::string& path) {
  close();
  path_ = path;
  read_status_ = Status();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Status("open", path, last_errno());
  handle_ = fd;
  return {};
}

size_t InputFile::read(char* buffer, size_t size) {
  if (handle_ == kNoHandle) return 0;
  ssize_t n;
  do {
    n = ::read(fd_of(handle_), buffer, size);
  } while (n < 0 && errno == EINTR);
  // The end of the data leaves read_status_ untouched, which is how a caller tells it from a
  // failure.
  if (n < 0) read_status_ = Status("read", path_, last_errno());
  return n <= 0 ? 0 : static_cast<size_t>(n);
}

Status InputFile::seek(uint64_t offset) {
  if (handle_ == kNoHandle) return Status("seek", path_, errno_code(EBADF));
  if (::lseek(fd_of(handle_), static_cast<off_t>(offset), SEEK_SET) < 0) {
    return Status("seek", path_, last_errno());
  }
  return {};
}

Status InputFile::read_at(uint64_t offset, size_t size, std::string& out) {
  out.resize(size);
  size_t done = 0;
  while (done < size) {
    // pread leaves the position of read() alone and may return less than asked: with size 10 and a
    // first result of 6, the next call asks for 4 bytes at offset + 6.
    const ssize_t n =
        ::pread(fd_of(handle_), out.data() + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Status("read", path_, last_errno());
    // The file ended early; pread sets no errno for that, so the error is made here.
    if (n == 0) return Status("read", path_, std::make_error_code(std::errc::io_error));
    done += static_cast<size_t>(n);
  }
  return {};
}

void InputFile::close() {
  if (handle_ != kNoHandle) ::close(fd_of(handle_));
  handle_ = kNoHandle;
}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    static_cast<void>(close());
    handle_ = other.handle_;
    owned_ = other.owned_;
    path_ = std::move(other.path_);
    other.handle_ = kNoHandle;
  }
  return *this;
}

OutputFile OutputFile::standard_output() {
  return OutputFile(STDOUT_FILENO, "standard output");
}

OutputFile OutputFile::standard_error() {
  return OutputFile(STDERR_FILENO, "standard error");
}

Status OutputFile::create(const std::string& path) {
  static_cast<void>(close());
  // The object may have been assigned from a standard stream, whose owned_ is false; the new
  // descriptor must be closed.
  owned_ = true;
  path_ = path;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return Status("create", path, last_errno());
  handle_ = fd;
  return {};
}

Status OutputFile::write(std::string_view data) {
  if (handle_ == kNoHandle) return Status("write", path_, errno_code(EBADF));
  while (!data.empty()) {
    ssize_t n = ::write(fd_of(handle_), data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Status("write", path_, last_errno());
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

Status OutputFile::sync() {
  if (handle_ == kNoHandle) return Status("sync", path_, errno_code(EBADF));
  if (::fsync(fd_of(handle_)) != 0) return Status("sync", path_, last_errno());
  return {};
}

Status OutputFile::close() {
  if (handle_ == kNoHandle) return {};
  int fd = fd_of(handle_);
  // Cleared before the system call, so even after a failed close the number, which the system may
  // reuse, is not closed again.
  handle_ = kNoHandle;
  if (!owned_) return {};
  return ::close(fd) == 0 ? Status() : Status("close", path_, last_errno());
}

bool OutputFile::is_terminal() const {
  return handle_ != kNoHandle && ::isatty(fd_of(handle_)) == 1;
}

}  // namespace panrbh::platform
