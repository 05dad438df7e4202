// The Slurm executor: a stage's tool jobs run on the nodes of a Slurm cluster, as tasks of job
// arrays submitted with sbatch. Each task runs a bundle of jobs one after the other through
// panrbh itself in task mode (slurm_task.h), which reads them from a bundle file in the run
// folder and leaves an end marker for each; the run waits for the markers, asks squeue every few
// seconds which tasks are still queued or running, and reports a job whose task left the queue
// without its marker as failed, with what Slurm says of the task. The run folder and the input
// must lie on a file system that the nodes share.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/executor.h"
#include "exec/slurm_cluster.h"

namespace panrbh {

class Console;

// The two paths are empty when they cannot be found; the executor then runs no job and says so
// as its failure.
struct SlurmSettings {
  std::string program;                   // absolute path of the panrbh that the tasks start
  std::string run_dir;                   // absolute path of the run folder, where the tasks work
  std::vector<std::string> sbatch_args;  // passed to sbatch after panrbh's own defaults
  int throttle = 0;  // > 0: at most so many tasks at once (then a stage is one array)
};

class SlurmExecutor : public Executor {
 public:
  // commands starts sbatch, squeue, scontrol and scancel: a runner that an interruption of the
  // run does not stop, since cancelling the arrays needs it then. console takes notes for
  // standard error; clock keeps the time of the waits.
  SlurmExecutor(SlurmSettings settings, platform::ProcessRunner& commands, Console& console,
                const Clock& clock = steady_clock());
  ~SlurmExecutor() override;

  void run(const JobStage& stage, const JobSource& jobs, const OnEnd& on_end) override;
  // Wakes the waiting run, which cancels every array of the stage (with force, also kills
  // their tasks outright) and waits, for a bounded time, until the queue lists none of them.
  void stop(bool force) override;
  size_t started_total() const override { return started_.load(); }
  size_t finished_total() const override { return finished_.load(); }
  platform::Status failure() const override { return failure_; }

 private:
  struct Stage;
  struct Task;

  // Each sets failure_ when it fails.
  bool prepare();
  bool submit(Stage& stage);
  bool wait(Stage& stage);
  void poll_queue(Stage& stage);
  void task_gone(Stage& stage, Task& task);
  void conclude(Stage& stage, Task& task);
  void read_ends(Stage& stage, Task& task);
  // Every job of the task is reported: its bundle, its end markers and (unless one of its jobs
  // failed) its log are removed.
  void close_task(Stage& stage, Task& task);
  void report(Stage& stage, size_t job, const JobEnd& end);
  bool stop_stage(Stage& stage);
  void collect_ends(Stage& stage);
  bool cancel_arrays(const std::vector<std::string>& ids);
  void save_array_ids();
  std::vector<std::string> submitted_ids(const Stage& stage) const;

  const SlurmSettings settings_;
  Console& console_;
  const Clock& clock_;
  slurm::SlurmCommands commands_;
  slurm::ClusterLimits limits_;
  bool prepared_ = false;
  platform::Status failure_;  // why the jobs could not be run
  // Arrays of this run whose tasks may still run (for scancel after a kill of the run).
  std::vector<std::string> live_arrays_;
  std::optional<Clock::Time> squeue_failing_since_;
  bool squeue_failure_noted_ = false;
  std::set<std::string> held_reasons_;  // reasons for pending for good, noted once each

  std::atomic<size_t> started_{0};
  std::atomic<size_t> finished_{0};
  std::atomic<bool> stopping_{false};
  std::atomic<bool> force_{false};
  std::mutex mu_;
  std::condition_variable wake_;
};

}  // namespace panrbh
