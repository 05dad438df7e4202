// Running one tool job where the tool runs: its output written under a temporary name and moved
// into place with its record on exit status 0, removed otherwise.
#pragma once

#include <atomic>
#include <string>

#include "core/executor.h"
#include "platform/process.h"

namespace panrbh {

// Runs job with runner, first removing what an earlier run left in its output's place (and that
// output's record). stopping is the executor's flag for an interrupted run: a tool that ends
// of an interruption is a stopped job, not a failed one.
JobEnd run_tool_job(platform::ProcessRunner& runner, const ToolJob& job,
                    const std::atomic<bool>& stopping);

// The note on standard error for a failed job: which job it was, how it ended, and what the tool
// itself said last (end.log_tail), one indented line each:
// "panrbh: search A.vs.B failed: exit status 2; its last messages (.panrbh/logs/...):\n  ...".
std::string failure_note(const ToolJob& job, const JobEnd& end);

}  // namespace panrbh
