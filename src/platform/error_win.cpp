#include "platform/error_win.h"

#include "platform/status.h"
#include "platform/utf16_win.h"

namespace panrbh::platform {

std::string windows_error_text(DWORD code) {
  wchar_t* buffer = nullptr;
  DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = n > 0 && buffer != nullptr ? std::wstring(buffer, n) : std::wstring();
  if (buffer != nullptr) LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' ||
                           text.back() == L'.')) {
    text.pop_back();
  }
  if (text.empty()) return "error " + std::to_string(code);
  return to_utf8(text);
}

// Codes of the system category are Windows error codes; the generic category's are the C
// library's errno values, which the portable code uses (std::errc).
std::string error_text(const std::error_code& code) {
  if (code.category() == std::system_category()) {
    return windows_error_text(static_cast<DWORD>(code.value()));
  }
  return code.message();
}

std::optional<std::wstring> wide_path(const std::string& path) {
  std::optional<std::wstring> wide = to_wide(path);
  if (!wide) SetLastError(ERROR_NO_UNICODE_TRANSLATION);
  return wide;
}

}  // namespace panrbh::platform
