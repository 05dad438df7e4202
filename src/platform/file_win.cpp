// platform/file.h on Windows: the files are handles from CreateFileW (UTF-8 names converted to
// UTF-16), read and written with ReadFile and WriteFile, so bytes go out as they are: no CR LF
// translation and no code-page conversion. They are not inherited by the tools, and others may
// read, write, rename or delete them while they are open, as on POSIX (MoveFileExW needs that).
// Text for a console window goes out through WriteConsoleW instead, converted from UTF-8, so that
// the console shows it whatever its code page.
#include <algorithm>
#include <climits>
#include <system_error>

#include "platform/error_win.h"
#include "platform/file.h"
#include "platform/utf16_win.h"

namespace panrbh::platform {

namespace {

HANDLE handle_of(NativeHandle handle) {
  return reinterpret_cast<HANDLE>(handle);
}

NativeHandle native(HANDLE h) {
  return reinterpret_cast<NativeHandle>(h);
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The most one ReadFile or WriteFile call is asked to move.
constexpr size_t kChunk = size_t{1} << 30;

bool is_console(HANDLE h) {
  DWORD mode = 0;
  return GetConsoleMode(h, &mode) != 0;
}

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

// A console that takes the terminal's escape sequences (a line rewritten in place ends with
// "\033[K"): Windows 10's console does once asked to; an older one does not, and then counts as
// no terminal, so nothing is rewritten in place on it.
bool console_with_escapes(HANDLE h) {
  DWORD mode = 0;
  if (!GetConsoleMode(h, &mode)) return false;
  if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) return true;
  return SetConsoleMode(h, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

// Writes UTF-8 text to a console window as UTF-16. Bytes that are no UTF-8 go out as they are.
bool write_console(HANDLE h, std::string_view data) {
  std::optional<std::wstring> wide = to_wide(data);
  if (!wide) {
    DWORD written = 0;
    return WriteFile(h, data.data(), static_cast<DWORD>(std::min(data.size(), kChunk)), &written,
                     nullptr) != 0;
  }
  std::wstring_view rest = *wide;
  while (!rest.empty()) {
    DWORD written = 0;
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(rest.size(), 1u << 15));
    if (!WriteConsoleW(h, rest.data(), chunk, &written, nullptr) || written == 0) return false;
    rest.remove_prefix(written);
  }
  return true;
}

}  // namespace

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = other.handle_;
    path_ = std::move(other.path_);
    read_status_ = std::move(other.read_status_);
    other.handle_ = kNoHandle;
  }
  return *this;
}

Status InputFile::open(const std::string& path) {
  close();
  path_ = path;
  read_status_ = Status();
  std::optional<std::wstring> wide = wide_path(path);
  if (!wide) return Status("open", path, last_win_error());
  HANDLE h = CreateFileW(wide->c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Status("open", path, last_win_error());
  handle_ = native(h);
  return {};
}

size_t InputFile::read(char* buffer, size_t size) {
  if (handle_ == kNoHandle) return 0;
  DWORD n = 0;
  if (!ReadFile(handle_of(handle_), buffer, static_cast<DWORD>(std::min(size, kChunk)), &n,
                nullptr)) {
    DWORD err = GetLastError();
    // The writing end of a pipe has closed: the end of the data.
    if (err != ERROR_BROKEN_PIPE) read_status_ = Status("read", path_, win_error(err));
    return 0;
  }
  return n;
}

Status InputFile::seek(uint64_t offset) {
  if (handle_ == kNoHandle) return Status("seek", path_, win_error(ERROR_INVALID_HANDLE));
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(handle_of(handle_), to, nullptr, FILE_BEGIN)) {
    return Status("seek", path_, last_win_error());
  }
  return {};
}

Status InputFile::read_at(uint64_t offset, size_t size, std::string& out) {
  out.resize(size);
  size_t done = 0;
  while (done < size) {
    const uint64_t at = offset + done;
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD n = 0;
    if (!ReadFile(handle_of(handle_), out.data() + done,
                  static_cast<DWORD>(std::min(size - done, kChunk)), &n, &where)) {
      return Status("read", path_, last_win_error());
    }
    if (n == 0) return Status("read", path_, std::make_error_code(std::errc::io_error));
    done += n;
  }
  return {};
}

void InputFile::close() {
  if (handle_ != kNoHandle) CloseHandle(handle_of(handle_));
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

// A process without a standard stream has a null handle for it; writes to it fail, as writes to
// a closed descriptor do on POSIX.
OutputFile OutputFile::standard_output() {
  return OutputFile(native(GetStdHandle(STD_OUTPUT_HANDLE)), "standard output");
}

OutputFile OutputFile::standard_error() {
  return OutputFile(native(GetStdHandle(STD_ERROR_HANDLE)), "standard error");
}

Status OutputFile::create(const std::string& path) {
  static_cast<void>(close());
  owned_ = true;
  path_ = path;
  std::optional<std::wstring> wide = wide_path(path);
  if (!wide) return Status("create", path, last_win_error());
  HANDLE h = CreateFileW(wide->c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Status("create", path, last_win_error());
  handle_ = native(h);
  return {};
}

Status OutputFile::write(std::string_view data) {
  if (handle_ == kNoHandle || handle_ == 0) {
    return Status("write", path_, win_error(ERROR_INVALID_HANDLE));
  }
  HANDLE h = handle_of(handle_);
  if (!owned_ && is_console(h)) {
    if (!write_console(h, data)) return Status("write", path_, last_win_error());
    return {};
  }
  while (!data.empty()) {
    DWORD written = 0;
    if (!WriteFile(h, data.data(), static_cast<DWORD>(std::min(data.size(), kChunk)), &written,
                   nullptr)) {
      return Status("write", path_, last_win_error());
    }
    data.remove_prefix(written);
  }
  return {};
}

Status OutputFile::sync() {
  if (handle_ == kNoHandle || handle_ == 0) {
    return Status("sync", path_, win_error(ERROR_INVALID_HANDLE));
  }
  if (!FlushFileBuffers(handle_of(handle_))) return Status("sync", path_, last_win_error());
  return {};
}

Status OutputFile::close() {
  if (handle_ == kNoHandle) return {};
  HANDLE h = handle_of(handle_);
  handle_ = kNoHandle;
  if (!owned_) return {};
  return CloseHandle(h) ? Status() : Status("close", path_, last_win_error());
}

bool OutputFile::is_terminal() const {
  return handle_ != kNoHandle && handle_ != 0 && console_with_escapes(handle_of(handle_));
}

}  // namespace panrbh::platform
