// The program works in UTF-8; the Windows API takes UTF-16. These convert at that boundary.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace panrbh::platform {

// nullopt when text is not valid UTF-8 (such a name cannot be passed on unchanged).
std::optional<std::wstring> to_wide(std::string_view text);

// Unpaired surrogates, which file names may hold, become U+FFFD.
std::string to_utf8(std::wstring_view text);

}  // namespace panrbh::platform
