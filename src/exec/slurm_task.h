// Task mode: what each task of a Slurm run's job arrays runs. panrbh is started on a node as
// "panrbh --slurm-task <array folder>", reads the bundle of tool jobs of its task
// (SLURM_ARRAY_TASK_ID) and runs them one after the other exactly as the local executor runs
// one job: the tool from its argument vector, its output moved into place with its record on
// exit status 0. After each job it rewrites the task's end markers whole, so the waiting run
// sees every job's end as soon as it is known.
#pragma once

#include <string>

namespace panrbh {

class Console;
namespace platform {
class ProcessRunner;
}

inline constexpr const char* kTaskOption = "--slurm-task";

// Runs the bundle of this array task from dir. SIGTERM or SIGINT (scancel, a time limit) stops
// the running tool and the bundle at once; the interrupted job leaves no output and no marker.
// Returns 0 when the bundle was run through (failed tools included), 1 when the bundle could
// not be read or a marker not written, 128 + the signal when it was stopped.
int run_slurm_task(const std::string& dir, Console& console, platform::ProcessRunner& runner);

}  // namespace panrbh
