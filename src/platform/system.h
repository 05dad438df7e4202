// Facts about this process and the machine: CPU time used, and how many cores there are.
#pragma once

namespace panrbh::platform {

struct CpuTimes {
  double self = 0;      // user and system seconds of this process
  double children = 0;  // of its tools that have ended and been waited for
};
CpuTimes cpu_times();

// Processors online; at least 1.
int core_count();

// Asks the process to leave write failures to the caller: a closed standard output or a file
// that reaches the size limit must give a reported error, not a silent end of the run.
void keep_running_on_write_failures();

}  // namespace panrbh::platform
