// The entry routine: checks the command line, then runs the stages one after another.
#pragma once

#include <string>
#include <vector>

namespace panrbh {

class Console;
namespace platform {
class ProcessRunner;
}

// Runs panrbh with the given argument vector in the current working directory (the run folder)
// and returns the process's exit status.
int run_main(const std::vector<std::string>& argv, Console& console,
             platform::ProcessRunner& runner);

}  // namespace panrbh
