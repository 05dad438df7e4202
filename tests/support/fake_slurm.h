// A Slurm cluster inside the test process, for the Slurm executor's tests: it stands behind the
// runner of Slurm's commands (sbatch, squeue, scontrol, scancel), answers them as Slurm does, and
// runs the tasks of the arrays it is given as processes of one node, through the batch script
// with the environment and the log that Slurm gives a task, so that what they leave in the run
// folder is what a real cluster leaves. A FakeClock keeps its time and the waiting executor's,
// so minutes of polling, grace and kill waits pass in moments.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/clock.h"
#include "platform/process.h"

namespace panrbh::testing {

// Time that moves only as its waiters wait: each wait lets a millisecond of real time pass (for
// the tools beside the waiter to go on) and then the whole of its own.
class FakeClock : public Clock {
 public:
  Time now() const override;
  void wait(std::condition_variable& wake, std::unique_lock<std::mutex>& lock, Duration d,
            const std::function<bool()>& woken) const override;
  void sleep(Duration d) const override;
  void advance(Duration d) const;

 private:
  mutable std::mutex mu_;
  mutable Time now_{};
};

struct FakeSlurmConfig {
  size_t max_array_size = 11;  // MaxArraySize
  size_t max_array_tasks = 0;  // max_array_tasks of SchedulerParameters; 0: none
  int kill_wait_seconds = 30;  // KillWait
  int cpus = 2;                // of the one node: so many tasks of one CPU run at once
};

class FakeSlurm : public platform::ProcessRunner {
 public:
  explicit FakeSlurm(const FakeClock& clock, FakeSlurmConfig config = {});
  // Kills the tasks that still run and waits for them.
  ~FakeSlurm() override;
  FakeSlurm(const FakeSlurm&) = delete;
  FakeSlurm& operator=(const FakeSlurm&) = delete;

  using ProcessRunner::run;
  platform::ProcessOutcome run(const std::vector<std::string>& argv,
                               const platform::StartOptions& options) override;

  // Starting the command fails as for a program that is not installed.
  void remove_command(const std::string& name);
  // Submissions from the n-th on (counted from 1) are refused with this line on standard error.
  void refuse_submissions_from(size_t n, const std::string& message);
  // squeue fails as when the controller does not answer.
  void fail_squeue(bool fail);
  // What a user's "scancel <array>_<index>" does: a running task is sent SIGTERM (and SIGKILL
  // after KillWait), a pending one leaves the queue.
  void cancel(const std::string& task);

  // The command lines run so far, in order.
  std::vector<std::vector<std::string>> calls() const;
  // The environment that each sbatch was given, refused ones included, in order.
  std::vector<std::vector<std::string>> sbatch_envs() const;
  // The job ids of the arrays submitted so far, in order.
  std::vector<std::string> arrays() const;
  // Waits until the running tasks that were not cancelled have ended on their own, as their
  // processes do; starts nothing. Only for tasks whose tools end.
  void let_running_tasks_end();
  // The tasks ("<array>_<index>") that the queue lists, pending or running.
  std::vector<std::string> queued() const;
  // The tasks that have run or are running.
  std::vector<std::string> started() const;
  // The most tasks that ran at once.
  size_t most_running() const;

 private:
  struct Task;
  struct Array;

  platform::ProcessOutcome sbatch(const std::vector<std::string>& argv,
                                  const platform::StartOptions& options, std::string& out,
                                  std::string& err);
  platform::ProcessOutcome squeue(const std::vector<std::string>& argv, std::string& out,
                                  std::string& err);
  platform::ProcessOutcome scontrol(const std::vector<std::string>& argv, std::string& out,
                                    std::string& err);
  platform::ProcessOutcome scancel(const std::vector<std::string>& argv, std::string& err);
  // Under the lock: ends the tasks whose processes have ended, kills those that outlived
  // KillWait after a cancel and, with schedule, starts pending tasks where there is room.
  void step(bool schedule);
  void start(Array& array, Task& task);
  void cancel_task(Array& array, Task& task);
  Task* find_task(const std::string& id, Array** array);

  const FakeClock& clock_;
  const FakeSlurmConfig config_;
  mutable std::mutex mu_;
  std::vector<std::unique_ptr<Array>> arrays_;
  std::set<std::string> removed_;
  size_t submissions_ = 0;
  size_t refuse_from_ = 0;
  std::string refusal_;
  bool squeue_fails_ = false;
  size_t next_id_ = 4100;
  size_t most_running_ = 0;
  std::vector<std::vector<std::string>> calls_;
  std::vector<std::vector<std::string>> sbatch_envs_;
};

// Forwards Slurm's commands to another runner until it is cut off, from when none of them can be
// started: a run whose cancel does not go through leaves what a run killed outright leaves, its
// arrays listed in the run folder and their tasks running.
class SeveredRunner : public platform::ProcessRunner {
 public:
  explicit SeveredRunner(platform::ProcessRunner& to) : to_(to) {}
  using ProcessRunner::run;
  platform::ProcessOutcome run(const std::vector<std::string>& argv,
                               const platform::StartOptions& options) override;
  void cut() { cut_.store(true); }

 private:
  platform::ProcessRunner& to_;
  std::atomic<bool> cut_{false};
};

}  // namespace panrbh::testing
