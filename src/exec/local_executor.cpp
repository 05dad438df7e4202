#include "exec/local_executor.h"

#include <utility>

#include "core/job_pool.h"
#include "core/tool_job.h"
#include "platform/process.h"

namespace panrbh {

void LocalExecutor::run(const JobStage& /*stage*/, std::vector<ToolJob> jobs, const OnEnd& on_end) {
  for (ToolJob& job : jobs) {
    pool_.start([this, &on_end, job = std::move(job)] {
      // A job that reaches a slot after the run was interrupted starts nothing.
      if (stopping_.load()) return;
      on_end(job, run_tool_job(runner_, job, stopping_));
    });
  }
  pool_.wait();
}

void LocalExecutor::stop(bool force) {
  stopping_.store(true);
  pool_.cancel_waiting();
  runner_.stop_all(force);
}

size_t LocalExecutor::started_total() const {
  return pool_.started_total();
}

size_t LocalExecutor::finished_total() const {
  return pool_.finished_total();
}

}  // namespace panrbh
