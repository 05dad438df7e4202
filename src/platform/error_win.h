// Shared by the Windows implementations only: Windows error codes (GetLastError) as error codes,
// an owned handle, and paths in the wide characters the system takes.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <system_error>

namespace panrbh::platform {

inline std::error_code win_error(DWORD code) {
  return {static_cast<int>(code), std::system_category()};
}
inline std::error_code last_win_error() {
  return win_error(GetLastError());
}

// The system's text for a Windows error code, without the final period and line break; "error N"
// when the system has none.
std::string windows_error_text(DWORD code);

// A handle closed at the end of its scope.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() { reset(); }
  Handle(Handle&& other) noexcept : h_(other.release()) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      reset();
      h_ = other.release();
    }
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  HANDLE get() const { return h_; }
  bool valid() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }
  HANDLE release() {
    HANDLE h = h_;
    h_ = nullptr;
    return h;
  }
  void reset() {
    if (valid()) CloseHandle(h_);
    h_ = nullptr;
  }

 private:
  HANDLE h_ = nullptr;
};

// path in UTF-16, or nullopt (with the error ERROR_NO_UNICODE_TRANSLATION set as the last
// error) when it is no valid UTF-8.
std::optional<std::wstring> wide_path(const std::string& path);

}  // namespace panrbh::platform
