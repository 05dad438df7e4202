// Windows command lines: the standard quoting of one argument and the full command line that
// starts a tool through the command interpreter (cmd.exe /C). Pure string code in UTF-8, so it
// builds and is tested on every host; the process start converts the result to UTF-16.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace panrbh::platform {

// One argument quoted so that CommandLineToArgvW and the Microsoft C runtime read it back
// unchanged (the rules stand above the definition).
std::string quote_argument(std::string_view arg);

// The lpCommandLine for CreateProcessW with lpApplicationName set to the system's cmd.exe:
//   cmd.exe /D /V:OFF /S /C "<tool and arguments, quoted, then escaped for cmd.exe>"
// argv[0] is the tool's path, argv[1..] its arguments. nullopt when argv is empty, the path is
// empty or holds a double quote, or any argument holds NUL, CR or LF (none of these can reach a
// tool through cmd.exe). The rules stand above the definition.
std::optional<std::string> cmd_command_line(const std::vector<std::string>& argv);

}  // namespace panrbh::platform
