// platform/file.h on Windows: the same file-descriptor owners, the descriptors being C runtime
// ones over handles from CreateFileW, so that the readers above stay as they are. Files open in
// binary mode (no CR LF translation), are not inherited by the tools, and allow others to
// delete or replace them while open (as on POSIX), which MoveFileExW and DeleteFileW need.
// Errors are Windows error codes (GetLastError), for platform::windows_error_text.
// A first version for the Windows platform layer; its interface will follow the POSIX one's.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <climits>

#include "platform/file.h"
#include "platform/utf16_win.h"

namespace panrbh::platform {

namespace {

// A C runtime descriptor for a new handle to path, or -1 with the error in *err.
int open_fd(const std::string& path, DWORD access, DWORD disposition, int crt_flags, int* err) {
  std::optional<std::wstring> wide = to_wide(path);
  if (!wide) {
    *err = ERROR_NO_UNICODE_TRANSLATION;
    return -1;
  }
  HANDLE h =
      CreateFileW(wide->c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    *err = static_cast<int>(GetLastError());
    return -1;
  }
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), crt_flags | _O_BINARY);
  if (fd < 0) {
    *err = ERROR_TOO_MANY_OPEN_FILES;
    CloseHandle(h);
    return -1;
  }
  *err = 0;
  return fd;
}

}  // namespace

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

int InputFile::open(const std::string& path) {
  close();
  int err = 0;
  fd_ = open_fd(path, GENERIC_READ, OPEN_EXISTING, _O_RDONLY, &err);
  return err;
}

void InputFile::close() {
  if (fd_ >= 0) _close(fd_);
  fd_ = -1;
}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

int OutputFile::create(const std::string& path) {
  close();
  int err = 0;
  fd_ = open_fd(path, GENERIC_WRITE, CREATE_ALWAYS, _O_WRONLY, &err);
  return err;
}

int OutputFile::write(std::string_view data) {
  if (fd_ < 0) return ERROR_INVALID_HANDLE;
  return write_all(fd_, data);
}

int OutputFile::close() {
  if (fd_ < 0) return 0;
  int rc = _close(fd_);
  fd_ = -1;
  return rc == 0 ? 0 : ERROR_INVALID_HANDLE;
}

int write_all(int fd, std::string_view data) {
  HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (h == INVALID_HANDLE_VALUE) return ERROR_INVALID_HANDLE;
  while (!data.empty()) {
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(data.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(h, data.data(), chunk, &written, nullptr))
      return static_cast<int>(GetLastError());
    data.remove_prefix(written);
  }
  return 0;
}

}  // namespace panrbh::platform
