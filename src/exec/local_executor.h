// The local executor: every tool job is a job of the run's pool, so at most as many tools run at
// once as the pool has slots, each a process of this machine; a job is made when a slot takes it
// up.
#pragma once

#include <atomic>

#include "core/executor.h"

namespace panrbh {

class JobPool;
namespace platform {
class ProcessRunner;
}

class LocalExecutor : public Executor {
 public:
  LocalExecutor(JobPool& pool, platform::ProcessRunner& runner) : pool_(pool), runner_(runner) {}

  void run(const JobStage& stage, const JobSource& jobs, const OnEnd& on_end) override;
  void stop(bool force) override;
  size_t started_total() const override;
  size_t finished_total() const override;

 private:
  JobPool& pool_;
  platform::ProcessRunner& runner_;
  std::atomic<bool> stopping_{false};
};

}  // namespace panrbh
