// Running one tool job where the tool runs: its output written under a temporary name and moved
// into place with its record on exit status 0, removed otherwise.
#pragma once

#include <atomic>

#include "core/executor.h"
#include "platform/process.h"

namespace panrbh {

// Runs job with runner. stopping is the executor's flag for an interrupted run: a tool that ends
// of an interruption is a stopped job, not a failed one.
JobEnd run_tool_job(platform::ProcessRunner& runner, const ToolJob& job,
                    const std::atomic<bool>& stopping);

}  // namespace panrbh
