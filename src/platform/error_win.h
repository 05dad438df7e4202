// The system's text for a Windows error code (GetLastError), for messages such as
// "cannot start C:\tools\blastp.exe: The system cannot find the file specified".
// A first version for the Windows platform layer; its interface will follow the POSIX one's.
#pragma once

#include <string>

namespace panrbh::platform {

// FormatMessageW's English-or-system text without the final period and line break; "error N"
// when the system has none.
std::string windows_error_text(unsigned long code);

}  // namespace panrbh::platform
