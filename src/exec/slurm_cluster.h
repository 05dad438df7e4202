// What a Slurm run needs to know from and say to the cluster, through Slurm's own commands
// (scontrol, sbatch, squeue, scancel), each started from an argument vector with its output
// caught in files: the cluster's limits on job arrays, how a run's tool jobs are bundled into
// array tasks within them, and the readers of what the commands print.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"
#include "platform/status.h"

namespace panrbh::slurm {

// The limits of `scontrol show config` that a run's arrays must keep to.
struct ClusterLimits {
  size_t max_array_size = 1001;  // MaxArraySize: task indices run from 0 to this minus 1
  size_t max_array_tasks = 0;    // max_array_tasks of SchedulerParameters; 0: none
  int kill_wait_seconds = 30;    // KillWait: from SIGTERM to SIGKILL of a cancelled task

  // The most tasks one array may have.
  size_t tasks_per_array() const;
};
// Reads the limits from the text of `scontrol show config`; nothing when MaxArraySize is
// missing from it (not a configuration listing at all).
std::optional<ClusterLimits> parse_config(std::string_view text);

// How the jobs of a stage are bundled: `tasks` array tasks, each running a consecutive run of
// jobs one after the other (their sizes differ by at most one), spread over `arrays` arrays of
// at most `tasks_per_array` tasks, the last one holding the rest.
struct BundlePlan {
  size_t jobs = 0;
  size_t tasks = 0;
  size_t arrays = 0;
  size_t tasks_per_array = 0;

  // The jobs [begin, end) of task t (counted over all arrays).
  size_t first_job(size_t task) const { return task * jobs / tasks; }
  size_t end_job(size_t task) const { return (task + 1) * jobs / tasks; }
  // The tasks of array a: [a * tasks_per_array, that + array_size(a)).
  size_t array_size(size_t array) const;
};
// Slurm spends about half a second of its controller's time on each task, so a run of many
// searches bundles them: about kTargetTasks tasks at most, in at most kMaxArrays arrays. With a
// throttle every task goes into one array (so that the throttle bounds the whole stage).
inline constexpr size_t kTargetTasks = 2500;
inline constexpr size_t kMaxArrays = 8;
BundlePlan plan_bundles(size_t jobs, const ClusterLimits& limits, bool throttled);

// One line of `squeue -h -r -o "%F %K %T %r"`: array job id, task index (or index list, for
// tasks listed together), state and the reason it is in that state.
struct QueuedTask {
  std::string array_id;
  size_t index = 0;
  std::string state;   // PENDING, RUNNING, COMPLETING, ...
  std::string reason;  // Priority, Resources, PartitionConfig, None, ...
};
// Every task the listing names; an index list such as "[3-5,7%2]" gives one entry per index.
std::vector<QueuedTask> parse_squeue(std::string_view text);

// Reasons for which Slurm keeps a task pending until someone changes the job or the cluster
// (a request the partition cannot meet, a hold, a dependency that can no longer be met).
bool pending_for_good(std::string_view reason);

// "JobState=CANCELLED Reason=None ... ExitCode=0:15" of `scontrol -o show job`, as
// "state CANCELLED, exit code 0:15" (and ", reason X" for a reason other than None); nothing
// when the text holds no job state.
std::optional<std::string> job_verdict(std::string_view scontrol_line);
// The last "*** JOB 8 ON node CANCELLED AT ... ***" line of a task's log, without the stars;
// nothing when there is none, or when the last holds nothing between its stars.
std::optional<std::string> log_verdict(std::string_view log);

// The job id that `sbatch --parsable` printed ("123" or "123;cluster"); nothing when there is
// none.
std::optional<std::string> parse_job_id(std::string_view text);

// sbatch's --output pattern for task logs in log_dir (an absolute path): <array>_<task>.log.
// sbatch expands '%' patterns also in the folder part, so a '%' there is doubled; a backslash
// turns every pattern off, so such a folder keeps no task logs ("/dev/null").
std::string log_pattern(const std::string& log_dir);

// sbatch's command line for an array of `tasks` tasks named job_name (at most `throttle` of them
// at once, when above 0), run in run_dir with their logs in log_dir (absolute paths) and the
// batch script `script`. The user's arguments follow panrbh's defaults, so that theirs win; the
// array, the folder, the log and the environment follow theirs, since the tasks depend on them.
std::vector<std::string> sbatch_argv(const std::string& job_name,
                                     const std::vector<std::string>& user_args, size_t tasks,
                                     int throttle, const std::string& run_dir,
                                     const std::string& log_dir, const std::string& script);

// Starts Slurm's commands with runner, their standard output and error caught in
// <scratch_dir>/command.out and command.err (one command at a time).
class SlurmCommands {
 public:
  struct Output {
    platform::ProcessOutcome outcome;
    std::string out;
    std::string err;
    bool ok() const { return outcome.ok(); }
    // Ok when the command exited with status 0, else its failure: "sbatch: exit status 1:
    // sbatch: error: ..." (the command's own message on one line), or why it did not start.
    platform::Status status() const;
    // The command failed for a job id that Slurm does not know (any more).
    bool no_such_job() const;
    // A listing of squeue without a line: none of the jobs asked about is queued.
    bool lists_nothing() const;
  };

  SlurmCommands(platform::ProcessRunner& runner, std::string scratch_dir)
      : runner_(runner), scratch_dir_(std::move(scratch_dir)) {}
  Output run(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});

 private:
  platform::ProcessRunner& runner_;
  std::string scratch_dir_;
};

}  // namespace panrbh::slurm
