// What the run reads from Slurm's commands (from real output of Slurm 22.05) and how it bundles
// a stage's jobs within the cluster's limits on arrays.
#include "exec/slurm_cluster.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

namespace panrbh::slurm {
namespace {

// Feeds the parser a listing in the layout of "scontrol show config", where padding around "="
// varies and max_array_tasks sits inside the comma-separated SchedulerParameters value. An array
// may hold the smaller of the two limits: with MaxArraySize 11 and max_array_tasks 7,
// tasks_per_array() is 7.
TEST(SlurmCluster, LimitsFromTheConfigurationListing) {
  const std::string listing =
      "Configuration data as of 2024-12-15T11:12:05\n"
      "AccountingStorageBackupHost = (null)\n"
      "KillWait                = 5 sec\n"
      "MaxArraySize            = 11\n"
      "MaxJobCount             = 10000\n"
      "SchedulerParameters     = batch_sched_delay=0,max_array_tasks=7\n";
  std::optional<ClusterLimits> limits = parse_config(listing);
  ASSERT_TRUE(limits);
  EXPECT_EQ(limits->max_array_size, 11u);
  EXPECT_EQ(limits->max_array_tasks, 7u);
  EXPECT_EQ(limits->kill_wait_seconds, 5);
  EXPECT_EQ(limits->tasks_per_array(), 7u);

  // Without max_array_tasks, MaxArraySize alone decides. Slurm's highest task index is one below
  // MaxArraySize, so 1001 allows the indices 0 to 1000, which is 1001 tasks.
  limits = parse_config("KillWait = 30 sec\nMaxArraySize = 1001\nSchedulerParameters = (null)\n");
  ASSERT_TRUE(limits);
  EXPECT_EQ(limits->tasks_per_array(), 1001u);
  EXPECT_EQ(limits->kill_wait_seconds, 30);

  // An error message in place of the listing must give no limits at all, so that a caller can tell
  // it from a configuration that was read.
  EXPECT_FALSE(parse_config("slurm_load_ctl_conf error: Unable to contact slurm controller\n"));
}

// Each row gives a stage's size and the cluster's limits, then the tasks and arrays expected. For
// 1000 jobs and arrays of 11, eight arrays hold 88 tasks; 1000 / 88 rounds up to 12 jobs a task,
// 1000 / 12 rounds up to 84 tasks, and 84 / 11 rounds up to 8 arrays.
TEST(SlurmCluster, BundlesStayWithinTheArrayLimitsAndCoverEveryJobOnce) {
  struct Case {
    // A max_array_tasks of 0 means that the cluster sets no such limit, not that arrays must be
    // empty.
    size_t jobs, max_array_size, max_array_tasks;
    bool throttled;
    size_t tasks, arrays;
  };
  const std::vector<Case> cases = {
      {1, 1001, 0, false, 1, 1},
      {12, 1001, 0, false, 12, 1},         // the bundled example: one search a task
      {12, 11, 0, false, 12, 2},           // more tasks than MaxArraySize: two arrays
      {12, 11, 0, true, 6, 1},             // a throttle keeps them in one array
      {30, 11, 5, false, 30, 6},           // max_array_tasks is the tighter limit
      {1000, 11, 0, false, 84, 8},         // at most eight arrays
      {500, 1001, 0, false, 500, 1},       // the databases of 500 strains
      {249500, 1001, 0, false, 2495, 3},   // their searches: bundles of 100
      {249500, 1001, 0, true, 998, 1},     // throttled: bundles of 250
      {249500, 40001, 0, false, 2495, 1},  // a cluster with a large MaxArraySize
  };
  for (const Case& c : cases) {
    ClusterLimits limits;
    limits.max_array_size = c.max_array_size;
    limits.max_array_tasks = c.max_array_tasks;
    const BundlePlan plan = plan_bundles(c.jobs, limits, c.throttled);
    SCOPED_TRACE(std::to_string(c.jobs) + " jobs, MaxArraySize " +
                 std::to_string(c.max_array_size));
    EXPECT_EQ(plan.tasks, c.tasks);
    EXPECT_EQ(plan.arrays, c.arrays);
    // The arrays' sizes must add up to the plan's tasks, with no array empty and none above the
    // limit that applies, whichever of the two that is.
    size_t tasks = 0;
    for (size_t a = 0; a < plan.arrays; ++a) {
      EXPECT_GE(plan.array_size(a), 1u);
      EXPECT_LE(plan.array_size(a), limits.tasks_per_array());
      tasks += plan.array_size(a);
    }
    EXPECT_EQ(tasks, plan.tasks);
    // Walks the tasks in order: each must begin at the job where the one before ended, end_job()
    // being exclusive, and the last must end at the job count. That rules out gaps and overlaps,
    // so no job is lost or run twice.
    size_t next = 0, least = c.jobs, most = 0;
    for (size_t t = 0; t < plan.tasks; ++t) {
      EXPECT_EQ(plan.first_job(t), next);
      size_t size = plan.end_job(t) - plan.first_job(t);
      least = std::min(least, size);
      most = std::max(most, size);
      next = plan.end_job(t);
    }
    EXPECT_EQ(next, c.jobs);
    EXPECT_GE(least, 1u);
    // Bundles differ by one job at most. The 1000 jobs in 84 tasks come to 76 tasks of 12 and 8 of
    // 11.
    EXPECT_LE(most - least, 1u);
  }
}

TEST(SlurmCluster, QueueListingNamesEveryTask) {
  // Each line holds array id, index, state and reason. Slurm folds waiting tasks into one line:
  // "[3-5,9%2]" stands for the indices 3, 4, 5 and 9, and its "%2" is the throttle, not an index.
  // The expanded tasks keep the order of the listing.
  const std::string listing =
      "57 2 PENDING Resources\n"
      "57 [3-5,9%2] PENDING JobArrayTaskLimit\n"
      "57 1 RUNNING None\n"
      "61 0 COMPLETING None\n"
      "62 0 PENDING PartitionConfig\n";
  std::vector<QueuedTask> tasks = parse_squeue(listing);
  std::vector<std::string> seen;
  for (const QueuedTask& t : tasks) {
    seen.push_back(t.array_id + "_" + std::to_string(t.index) + " " + t.state + " " + t.reason);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "57_2 PENDING Resources", "57_3 PENDING JobArrayTaskLimit",
                      "57_4 PENDING JobArrayTaskLimit", "57_5 PENDING JobArrayTaskLimit",
                      "57_9 PENDING JobArrayTaskLimit", "57_1 RUNNING None", "61_0 COMPLETING None",
                      "62_0 PENDING PartitionConfig"}));
  EXPECT_TRUE(parse_squeue("").empty());
}

TEST(SlurmCluster, WhatSlurmSaysOfAnEndedTask) {
  // The verdict takes the state, reason and exit code out of the key=value pairs. "Reason=None"
  // says nothing and is left out, while TimeLimit in the next case is kept.
  EXPECT_EQ(job_verdict("JobId=54 ArrayJobId=50 ArrayTaskId=3 JobName=panrbh-search "
                        "UserId=root(0) JobState=CANCELLED Reason=None Dependency=(null) "
                        "Requeue=1 Restarts=0 BatchFlag=1 ExitCode=0:15"),
            "state CANCELLED, exit code 0:15");
  EXPECT_EQ(job_verdict("JobId=9 JobState=TIMEOUT Reason=TimeLimit ExitCode=0:15\n"),
            "state TIMEOUT, reason TimeLimit, exit code 0:15");
  // A reply without a job record gives no verdict, rather than one with empty parts.
  EXPECT_EQ(job_verdict("slurm_load_jobs error: Invalid job id specified"), std::nullopt);

  // Only the text between the asterisks is taken, from a log that also holds the run's own lines
  // on failed jobs.
  EXPECT_EQ(log_verdict("panrbh: blastout/a.vs.b.out: exit status 2\n"
                        "slurmstepd-vm: error: *** JOB 8 ON vm CANCELLED AT "
                        "2024-12-15T11:12:34 ***\n"),
            "JOB 8 ON vm CANCELLED AT 2024-12-15T11:12:34");
  EXPECT_EQ(log_verdict("nothing to see\n"), std::nullopt);
  // A notice without "AT" and a time, or with only blanks between the asterisks, does not count as
  // a verdict.
  EXPECT_EQ(log_verdict("*** JOB 8 ON vm CANCELLED ***\n***  ***\n"), std::nullopt);

  // "sbatch --parsable" prints the id alone, or the id and the cluster's name after a semicolon.
  // The sentence that sbatch prints without that option is rejected, not searched for a number.
  EXPECT_EQ(parse_job_id("123\n"), "123");
  EXPECT_EQ(parse_job_id("123;cluster\n"), "123");
  EXPECT_EQ(parse_job_id("Submitted batch job 123\n"), std::nullopt);
  EXPECT_EQ(parse_job_id(""), std::nullopt);
}

TEST(SlurmCluster, TaskLogPatternAndQueueAnswers) {
  // sbatch puts the array's id for %A and the task's index for %a, so task 3 of array 57 logs to
  // 57_3.log.
  EXPECT_EQ(log_pattern("/home/u/run/.panrbh/slurm/logs"),
            "/home/u/run/.panrbh/slurm/logs/%A_%a.log");
  // sbatch would expand a '%' of the folder: it is doubled. A backslash would turn the patterns
  // off: no task logs then.
  EXPECT_EQ(log_pattern("/home/u/100%/.panrbh/slurm/logs"),
            "/home/u/100%%/.panrbh/slurm/logs/%A_%a.log");
  EXPECT_EQ(log_pattern("/home/u/a\\b/.panrbh/slurm/logs"), "/dev/null");

  // One squeue answer and how it must be read. An invalid job id counts as an empty queue although
  // the command failed, since Slurm no longer knows the array; other failures must not, or tasks
  // still queued would be taken for ended.
  struct Case {
    int status;
    std::string out;
    std::string err;
    bool invalid_job_id;
    bool queue_empty;
    std::string failure;  // empty: the command succeeded
  };
  const std::vector<Case> cases = {
      {0, "", "", false, true, ""},
      {0, " \n", "", false, true, ""},
      {0, "12_3\n", "", false, false, ""},
      {1, "", "slurm_load_jobs error: Invalid job id specified\n", true, true,
       "squeue: exit status 1: slurm_load_jobs error: Invalid job id specified"},
      {1, "", "squeue: error: one\n\n  squeue: error: two \n", false, false,
       "squeue: exit status 1: squeue: error: one; squeue: error: two"},
      {1, "", "", false, false, "squeue: exit status 1"},
  };
  for (const Case& c : cases) {
    SlurmCommands::Output r;
    r.outcome.code = c.status;
    r.outcome.program = "squeue";
    r.out = c.out;
    r.err = c.err;
    EXPECT_EQ(r.no_such_job(), c.invalid_job_id) << c.out << c.err;
    EXPECT_EQ(r.lists_nothing(), c.queue_empty) << c.out << c.err;
    EXPECT_EQ(r.status().ok(), c.failure.empty()) << c.out << c.err;
    // The failure text joins the lines of stderr with "; ", trimmed and without the blank ones,
    // and ends after the exit status when stderr is empty.
    EXPECT_EQ(r.status().text(), c.failure) << c.out << c.err;
  }
  // A command that could not be started says so alone.
  SlurmCommands::Output gone;
  gone.outcome.kind = platform::ProcessOutcome::Kind::StartFailed;
  // For a command that did not start, code holds an errno value, not an exit status, and the
  // message spells it out.
  gone.outcome.code = ENOENT;
  gone.outcome.program = "sbatch";
  gone.err = "left over\n";
  EXPECT_EQ(gone.status().text(), "cannot start sbatch: No such file or directory");
}

}  // namespace
}  // namespace panrbh::slurm
