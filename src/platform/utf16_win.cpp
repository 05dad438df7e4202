/*
 * Both directions convert in two calls: the first, without a buffer, returns the length, the
 * second fills a string of that size.
 */
#include "platform/utf16_win.h"

#include <windows.h>

#include <climits>

namespace panrbh::platform {

std::optional<std::wstring> to_wide(std::string_view text) {
  // The API refuses a length of 0, so without this line empty text would come back as invalid.
  if (text.empty()) return std::wstring();
  if (text.size() > INT_MAX) return std::nullopt;
  const int in = static_cast<int>(text.size());
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), in, nullptr, 0);
  if (n <= 0) return std::nullopt;
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), in, out.data(), n);
  return out;
}

std::string to_utf8(std::wstring_view text) {
  // An empty result stands for empty input, text over INT_MAX units and a failed conversion alike.
  if (text.empty() || text.size() > INT_MAX) return std::string();
  const int in = static_cast<int>(text.size());
  int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), in, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::string();
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), in, out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace panrbh::platform
