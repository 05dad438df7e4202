// Facts about this process and the machine: its arguments, CPU time used, how many cores there
// are, where the program lies and what its environment holds.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/status.h"

namespace panrbh::platform {

// The program's arguments, argv[0] first, in UTF-8. On POSIX they are main's argv as given; on
// Windows they are read from the wide-character command line, since main's narrow argv holds
// only what the ANSI code page can spell.
std::vector<std::string> program_arguments(int argc, char** argv);

struct CpuTimes {
  double self = 0;  // user and system seconds of this process
  // Of its tools that have ended and been waited for (on Windows: the accounting of the job
  // objects the tools ran in, so with cmd.exe and whatever each tool started).
  double children = 0;
};
CpuTimes cpu_times();

// Processors online; at least 1.
int core_count();

// The absolute path of the running program.
Result<std::string> executable_path();

// The value of an environment variable; nothing when it is not set.
std::optional<std::string> environment_variable(const std::string& name);

// Asks the process to leave write failures to the caller: a closed standard output or a file
// that reaches the size limit must give a reported error, not a silent end of the run. (On
// Windows, where a failed write is an error anyway, it asks the system to report a drive that
// is not ready as an error instead of asking the user in a dialog box.)
void keep_running_on_write_failures();

}  // namespace panrbh::platform
