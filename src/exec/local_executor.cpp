#include "exec/local_executor.h"

#include "core/job_pool.h"
#include "core/tool_job.h"
#include "platform/process.h"

namespace panrbh {

void LocalExecutor::run(const JobStage& /*stage*/, const JobSource& jobs, const OnEnd& on_end) {
  // Each job is made as a slot takes it up, and dropped as it ends.
  pool_.start_each(jobs.count, [this, &jobs, &on_end](size_t k) {
    // A job that reaches a slot after the run was interrupted starts nothing.
    if (stopping_.load()) return;
    const JobEnd end = run_tool_job(runner_, jobs.make(k), stopping_);
    on_end(k, end);
  });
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
