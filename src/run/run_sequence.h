// The entry routine: checks the command line, then runs the stages one after another.
#pragma once

#include <string>
#include <vector>

namespace panrbh {

class Clock;
class Console;
namespace platform {
class ProcessRunner;
}

// What a run with --executor slurm works with: the runner of Slurm's commands (one that an
// interruption of the run does not stop, since cancelling the tasks needs it then), the clock
// its waits keep and the panrbh that its tasks start.
struct SlurmAccess {
  platform::ProcessRunner& commands;
  const Clock& clock;
  std::string program;
};

// Runs panrbh with the given argument vector in the current working directory (the run folder)
// and returns the process's exit status.
int run_main(const std::vector<std::string>& argv, Console& console,
             platform::ProcessRunner& runner);
// The same, with Slurm's commands, the clock and the program given.
int run_main(const std::vector<std::string>& argv, Console& console,
             platform::ProcessRunner& runner, const SlurmAccess& slurm);

}  // namespace panrbh
