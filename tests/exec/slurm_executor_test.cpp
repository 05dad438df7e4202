// The Slurm executor against a cluster in the test process (support/fake_slurm.h) that runs the
// tasks as a cluster's node would, with a stand-in tool: jobs bundled over several arrays all end
// as their tools did, a throttle bounds the tasks that run at once, a stopped run leaves nothing
// in the queue and nothing half written, a task that vanishes is reported with what Slurm says of
// it, refusals end the stage with nothing queued, and what keeps a run waiting is told.
#include "exec/slurm_executor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <ostream>
#include <thread>

#include "cli/launch.h"
#include "core/finished_outputs.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "support/fake_slurm.h"
#include "support/run_rig.h"
#include "support/slurm.h"

namespace panrbh::testing {
namespace {

constexpr JobStage kTestJobs{"searches", "panrbh-search"};
constexpr JobStage kTestDatabases{"databases", "panrbh-db"};

// A stand-in tool, "tool -mode MODE -out PATH", that logs "+ PATH" as it starts and "- PATH"
// as it ends, and by MODE: ok writes its output, fail exits with status 3, slow sleeps a moment
// first, hang waits until the file "release" is there, stubborn sleeps a minute ignoring
// SIGTERM.
std::string write_tool(const RunRig& rig) {
  const std::string log = rig.at("tool.log");
  const std::string tool = rig.at("tool");
  write_script(tool,
               "#!/bin/sh\nmode=$2; out=$4\n"
               "echo \"+ $out\" >> '" +
                   log +
                   "'\n"
                   "case $mode in\n"
                   "  fail) exit 3 ;;\n"
                   "  slow) sleep 0.3 ;;\n"
                   "  hang) while [ ! -e '" +
                   rig.at("release") +
                   "' ]; do sleep 0.1; done ;;\n"
                   "  stubborn) trap '' TERM; exec sleep 60 ;;\n"
                   "esac\n"
                   "echo hit > \"$out\"\n"
                   "echo \"- $out\" >> '" +
                   log + "'\n");
  return tool;
}

// The tool has logged its start on the output name.
bool tool_started(const RunRig& rig, const std::string& name) {
  for (const std::string& line : file_lines(rig.at("tool.log"))) {
    if (line[0] == '+' && line.find(name) != std::string::npos) return true;
  }
  return false;
}

ToolJob tool_job(const std::string& tool, const std::string& mode, const std::string& name) {
  ToolJob job;
  job.argv = {tool, "-mode", mode, "-out", "blastout/" + name};
  job.out_arg = 4;
  job.output = hit_table_output(name, make_record(job.argv, {}));
  return job;
}

// A database job of the same tool, for the databases' stage.
ToolJob database_job(const std::string& tool, const std::string& strain) {
  ToolJob job;
  job.argv = {tool, "-mode", "ok", "-out", "db/" + strain};
  job.out_arg = 4;
  job.output = database_output(strain, "db/" + strain, make_record(job.argv, {}));
  return job;
}

// The ends that the executor reported, by output name.
class Ends {
 public:
  // Runs jobs as one stage of the executor, recording their ends.
  void run(Executor& executor, const JobStage& stage, const std::vector<ToolJob>& jobs) {
    executor.run(stage, jobs_of(jobs), [this, &jobs](size_t k, const JobEnd& end) {
      std::lock_guard lock(mu_);
      ++reports_[jobs.at(k).output.name];
      ends_[jobs.at(k).output.name] = end;
    });
  }
  std::map<std::string, JobEnd> ends() const {
    std::lock_guard lock(mu_);
    return ends_;
  }
  // Every job was reported at most once.
  bool once() const {
    std::lock_guard lock(mu_);
    for (const auto& [name, n] : reports_) {
      if (n != 1) return false;
    }
    return true;
  }

 private:
  mutable std::mutex mu_;
  std::map<std::string, JobEnd> ends_;
  std::map<std::string, int> reports_;
};

struct RigOptions {
  int throttle = 0;
  FakeSlurmConfig config;
  std::vector<std::string> sbatch_args;
  std::string run_folder;  // in a scratch folder of its own; empty: the rig's
};

// The files left in the task folders of a stage's arrays (.panrbh/slurm/<stage>/<array>/).
std::vector<std::string> task_files(const std::string& run_dir, const std::string& stage) {
  const std::string dir = run_dir + "/.panrbh/slurm/" + stage;
  std::vector<std::string> files;
  for (const std::string& array : list(dir)) {
    for (const std::string& name : list(dir + "/" + array)) files.push_back(array + "/" + name);
  }
  return files;
}

// A run folder with a cluster of its own; the executor keeps the cluster's time.
struct SlurmRig {
  ScratchDir place;
  RunRig rig;
  FakeClock clock;
  FakeSlurm slurm;
  SlurmExecutor executor;
  explicit SlurmRig(const RigOptions& o = {})
      : rig(rig_options(""), nullptr, o.run_folder.empty() ? "" : place / o.run_folder),
        slurm(clock, o.config),
        executor(SlurmSettings{PANRBH_BIN, rig.run_dir(), o.sbatch_args, o.throttle}, slurm,
                 rig.console(), clock) {
    make_dir(rig.run_dir() + "/blastout");
    make_dir(rig.run_dir() + "/db");
    static_cast<void>(prepare_state_dirs(true));
  }
  std::string arrays_file() const { return rig.run_dir() + "/.panrbh/slurm/arrays"; }
};

TEST(SlurmExecutor, JobsOverSeveralArraysAllEndAsTheirToolsDid) {
  SlurmRig s;
  const size_t max_array = 11;
  const std::string tool = write_tool(s.rig);
  std::vector<ToolJob> jobs;
  for (int i = 0; i < 30; ++i) {
    jobs.push_back(tool_job(tool, i % 7 == 3 ? "fail" : "ok", "j" + std::to_string(i) + ".out"));
  }
  Ends ends;
  ends.run(s.executor, kTestJobs, jobs);

  EXPECT_TRUE(s.executor.failure().ok()) << s.executor.failure().text();
  EXPECT_TRUE(ends.once());
  const std::map<std::string, JobEnd> got = ends.ends();
  ASSERT_EQ(got.size(), jobs.size());
  for (int i = 0; i < 30; ++i) {
    const std::string name = "j" + std::to_string(i) + ".out";
    const JobEnd& end = got.at(name);
    if (i % 7 == 3) {
      EXPECT_EQ(end.kind, JobEnd::Kind::Failed) << name;
      EXPECT_EQ(end.error, "exit status 3") << name;
      EXPECT_FALSE(exists(s.rig.run_dir() + "/blastout/" + name)) << name;
    } else {
      EXPECT_EQ(end.kind, JobEnd::Kind::Finished) << name << ": " << end.error;
      EXPECT_TRUE(is_finished(jobs[i].output)) << name;
    }
  }
  EXPECT_EQ(s.executor.started_total(), 30u);
  EXPECT_EQ(s.executor.finished_total(), 30u);
  // Several arrays, none over the cluster's limit; every task ran.
  const auto tasks = tasks_by_array(s.slurm.started());
  EXPECT_GE(tasks.size(), 3u);
  size_t total = 0;
  for (const auto& [id, indices] : tasks) {
    EXPECT_LT(indices.back(), max_array) << id;
    total += indices.size();
  }
  EXPECT_EQ(total, 30u);
  EXPECT_EQ(list(s.rig.run_dir() + "/.panrbh/partial"), std::vector<std::string>{});
  EXPECT_EQ(file_lines(s.arrays_file()), std::vector<std::string>{});
  // Once every end of a task is told its files go, but the log of a task that failed a job,
  // which says which and why.
  EXPECT_EQ(task_files(s.rig.run_dir(), "searches"), std::vector<std::string>{});
  std::vector<std::string> failed_in_logs;
  for (const auto& [id, indices] : logged_tasks(s.rig.run_dir())) {
    for (size_t index : indices) {
      const std::string log = read_file(s.rig.run_dir() + "/.panrbh/slurm/logs/" + id + "_" +
                                        std::to_string(index) + ".log");
      failed_in_logs.push_back(log.substr(log.find("blastout/")));
    }
  }
  std::sort(failed_in_logs.begin(), failed_in_logs.end());
  EXPECT_EQ(failed_in_logs,
            (std::vector<std::string>{
                "blastout/j10.out: exit status 3\n", "blastout/j17.out: exit status 3\n",
                "blastout/j24.out: exit status 3\n", "blastout/j3.out: exit status 3\n"}));
}

// More jobs than the cluster takes tasks: each task runs a bundle of them, one after the other.
TEST(SlurmExecutor, JobsBeyondWhatTheArraysHoldAreBundledIntoTasks) {
  RigOptions o;
  o.config.max_array_size = 3;
  o.config.max_array_tasks = 2;
  SlurmRig s(o);
  const std::string tool = write_tool(s.rig);
  std::vector<ToolJob> jobs;
  for (int i = 0; i < 21; ++i) jobs.push_back(tool_job(tool, "ok", "b" + std::to_string(i)));
  Ends ends;
  ends.run(s.executor, kTestJobs, jobs);
  EXPECT_TRUE(s.executor.failure().ok()) << s.executor.failure().text();
  ASSERT_EQ(ends.ends().size(), 21u);
  for (const auto& [name, end] : ends.ends()) EXPECT_EQ(end.kind, JobEnd::Kind::Finished) << name;
  // At most 8 arrays of 2 tasks: 11 tasks of two jobs (one of one) in 6 arrays.
  const auto tasks = tasks_by_array(s.slurm.started());
  EXPECT_EQ(tasks.size(), 6u);
  size_t total = 0;
  for (const auto& [id, indices] : tasks) {
    EXPECT_LE(indices.size(), 2u) << id;
    total += indices.size();
  }
  EXPECT_EQ(total, 11u);
}

TEST(SlurmExecutor, AThrottleOfOneRunsOneTaskAtATime) {
  RigOptions o;
  o.throttle = 1;
  SlurmRig s(o);
  const std::string tool = write_tool(s.rig);
  std::vector<ToolJob> jobs;
  for (int i = 0; i < 4; ++i) jobs.push_back(tool_job(tool, "slow", "s" + std::to_string(i)));
  Ends ends;
  ends.run(s.executor, kTestJobs, jobs);
  ASSERT_EQ(ends.ends().size(), 4u);
  for (const auto& [name, end] : ends.ends()) EXPECT_EQ(end.kind, JobEnd::Kind::Finished) << name;
  EXPECT_EQ(tasks_by_array(s.slurm.started()).size(), 1u);
  // The node has room for two; the log shows the tools one after the other.
  int running = 0, most = 0;
  for (const std::string& line : file_lines(s.rig.at("tool.log"))) {
    running += line[0] == '+' ? 1 : -1;
    most = std::max(most, running);
  }
  EXPECT_EQ(most, 1);
  EXPECT_EQ(s.slurm.most_running(), 1u);
}

// Strain names and a run folder that a shell or sbatch's % patterns would take apart reach the
// tools whole, and the tasks' logs land in the run folder.
TEST(SlurmExecutor, AwkwardNamesAndRunFolderReachTheToolsWhole) {
  RigOptions o;
  o.run_folder = "run 100% & $x 'q' %A %a";
  SlurmRig s(o);
  const std::string tool = write_tool(s.rig);
  std::vector<ToolJob> jobs;
  for (const char* name : {"Bp 'quoted\" $HOME.out", "Cc & co;`id`|x.out",
                           "Sg (100%) \xc3\xbc <x>*?.out", "line\nfeed.out"}) {
    jobs.push_back(tool_job(tool, "ok", name));
  }
  Ends ends;
  ends.run(s.executor, kTestJobs, jobs);
  EXPECT_TRUE(s.executor.failure().ok()) << s.executor.failure().text();
  ASSERT_EQ(ends.ends().size(), jobs.size());
  for (const ToolJob& job : jobs) {
    EXPECT_EQ(ends.ends().at(job.output.name).kind, JobEnd::Kind::Finished) << job.output.name;
    EXPECT_EQ(read_file(s.rig.run_dir() + "/blastout/" + job.output.name), "hit\n");
  }
  const auto tasks = tasks_by_array(s.slurm.started());
  ASSERT_EQ(tasks.size(), 1u);
  EXPECT_EQ(tasks.begin()->second.size(), jobs.size());
}

struct StopCase {
  std::string name;
  std::string mode;
  bool force;  // a second request follows the first
};
void PrintTo(const StopCase& c, std::ostream* os) {
  *os << c.name;
}

class SlurmExecutorStop : public ::testing::TestWithParam<StopCase> {};

TEST_P(SlurmExecutorStop, CancelsEveryTaskReportsTheRunningJobsStoppedAndLeavesNothingBehind) {
  const StopCase& c = GetParam();
  SlurmRig s;
  const std::string tool = write_tool(s.rig);
  std::vector<ToolJob> jobs;
  for (int i = 0; i < 5; ++i) jobs.push_back(tool_job(tool, c.mode, "h" + std::to_string(i)));
  Ends ends;
  std::thread stopper([&] {
    // Once a tool runs; the node has room for two, the other tasks wait in the queue.
    wait_until([&] { return !file_lines(s.rig.at("tool.log")).empty(); }, 60);
    s.executor.stop(false);
    if (c.force) s.executor.stop(true);
  });
  ends.run(s.executor, kTestJobs, jobs);
  stopper.join();

  EXPECT_TRUE(ends.once());
  // Every job whose tool had started is reported stopped; the jobs of tasks still waiting in the
  // queue are not reported at all.
  const std::map<std::string, JobEnd> got = ends.ends();
  const std::vector<std::string> started = file_lines(s.rig.at("tool.log"));
  ASSERT_GE(started.size(), 1u);
  for (const std::string& line : started) {
    const std::string name = line.substr(line.rfind('/') + 1);
    EXPECT_EQ(got.count(name), 1u) << name;
  }
  EXPECT_LE(got.size(), 2u);
  for (const auto& [name, end] : got) {
    EXPECT_EQ(end.kind, JobEnd::Kind::Stopped) << name;
    EXPECT_TRUE(end.started) << name;
  }
  EXPECT_EQ(tasks_by_array(s.slurm.started()).size(), 1u);
  EXPECT_EQ(s.slurm.arrays().size(), 1u);
  EXPECT_EQ(s.slurm.queued(), std::vector<std::string>{});
  EXPECT_EQ(file_lines(s.arrays_file()), std::vector<std::string>{});
  EXPECT_EQ(list(s.rig.run_dir() + "/blastout"), std::vector<std::string>{});
  if (!c.force) {
    // The tasks took the request and removed what their tools were writing.
    EXPECT_EQ(list(s.rig.run_dir() + "/.panrbh/partial"), std::vector<std::string>{});
  }
  // Stopped is stopped: a later run() starts nothing.
  ends.run(s.executor, kTestJobs, {tool_job(tool, "ok", "late")});
  EXPECT_EQ(ends.ends().count("late"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Slurm, SlurmExecutorStop,
                         ::testing::Values(StopCase{"stop", "hang", false},
                                           // Tools that ignore SIGTERM are killed outright.
                                           StopCase{"force", "stubborn", true}),
                         [](const auto& info) { return info.param.name; });

// A user cancels one task while its tool runs: its job fails with what Slurm says of the task,
// the others finish, and the run is not held up.
TEST(SlurmExecutor, ATaskCancelledFromOutsideFailsItsJobWithSlurmsWord) {
  SlurmRig s;
  const std::string tool = write_tool(s.rig);
  const std::vector<ToolJob> jobs = {tool_job(tool, "ok", "s1.vs.s2.out"),
                                     tool_job(tool, "ok", "s1.vs.s3.out"),
                                     tool_job(tool, "hang", "s2.vs.s3.out")};
  Ends ends;
  std::string task;
  std::thread canceller([&] {
    wait_until([&] { return tool_started(s.rig, "s2.vs.s3"); }, 60);
    // One job a task: the third job's is the array's task 2.
    task = s.slurm.arrays().at(0) + "_2";
    s.slurm.cancel(task);
  });
  ends.run(s.executor, kTestJobs, jobs);
  canceller.join();

  EXPECT_TRUE(s.executor.failure().ok()) << s.executor.failure().text();
  const std::map<std::string, JobEnd> got = ends.ends();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got.at("s1.vs.s2.out").kind, JobEnd::Kind::Finished);
  EXPECT_EQ(got.at("s1.vs.s3.out").kind, JobEnd::Kind::Finished);
  const JobEnd& cancelled = got.at("s2.vs.s3.out");
  EXPECT_EQ(cancelled.kind, JobEnd::Kind::Failed);
  EXPECT_EQ(cancelled.error, "Slurm task " + task +
                                 " ended without finishing blastout/s2.vs.s3.out (state "
                                 "CANCELLED, exit code 0:15)");
  EXPECT_FALSE(is_finished(jobs[2].output));
  EXPECT_EQ(list(s.rig.run_dir() + "/.panrbh/partial"), std::vector<std::string>{});
  EXPECT_EQ(s.slurm.queued(), std::vector<std::string>{});
  // The cancelled task keeps its log, with Slurm's word; the others leave nothing.
  const std::string array = s.slurm.arrays().at(0);
  EXPECT_EQ(logged_tasks(s.rig.run_dir()),
            (std::map<std::string, std::vector<size_t>>{{array, {2}}}));
  EXPECT_NE(read_file(s.rig.run_dir() + "/.panrbh/slurm/logs/" + task + ".log").find("CANCELLED"),
            std::string::npos);
  EXPECT_EQ(task_files(s.rig.run_dir(), "searches"), std::vector<std::string>{});
}

// Tasks asking for more than any node has stay pending for good: the run says so once, and a
// stop still ends it with nothing queued.
TEST(SlurmExecutor, TasksThatCanNeverStartAreToldAndAStopStillCancelsThem) {
  RigOptions o;
  o.sbatch_args = {"--cpus-per-task=4096"};
  SlurmRig s(o);
  const std::string tool = write_tool(s.rig);
  Ends ends;
  const std::string note = "pending for the reason PartitionConfig";
  std::thread stopper([&] {
    wait_until([&] { return s.rig.err().find(note) != std::string::npos; }, 60);
    // Many more queries of the queue, which say the same.
    s.clock.advance(std::chrono::minutes(10));
    wait_until([&] { return s.slurm.calls().size() > 12; }, 60);
    s.executor.stop(false);
  });
  ends.run(s.executor, kTestJobs, {database_job(tool, "s1"), database_job(tool, "s2")});
  stopper.join();

  ASSERT_EQ(s.slurm.arrays().size(), 1u);
  EXPECT_EQ(s.rig.err(), "panrbh: Slurm keeps tasks of array " + s.slurm.arrays()[0] +
                             " pending for the reason PartitionConfig, which does not pass by "
                             "itself; fix the job (scontrol update) or stop the run with Ctrl-C "
                             "and change its --sbatch-arg or SBATCH_* settings\n");
  EXPECT_EQ(ends.ends().size(), 0u);
  EXPECT_EQ(s.slurm.queued(), std::vector<std::string>{});
  EXPECT_EQ(s.slurm.started(), std::vector<std::string>{});
  EXPECT_EQ(file_lines(s.arrays_file()), std::vector<std::string>{});
}

// The controller does not answer for long: the run says so once and goes on waiting; the jobs
// end as their tools did once it answers again.
TEST(SlurmExecutor, ASqueueThatFailsForMinutesIsToldOnceAndTheRunGoesOn) {
  SlurmRig s;
  const std::string tool = write_tool(s.rig);
  s.slurm.fail_squeue(true);
  Ends ends;
  std::thread release([&] {
    wait_until([&] { return s.rig.err().find("squeue has failed") != std::string::npos; }, 60);
    s.clock.advance(std::chrono::minutes(30));
    write_file(s.rig.at("release"), "");
    s.slurm.fail_squeue(false);
  });
  ends.run(s.executor, kTestJobs,
           {tool_job(tool, "hang", "a.out"), tool_job(tool, "hang", "b.out")});
  release.join();
  EXPECT_EQ(s.rig.err(),
            "panrbh: squeue has failed for 5 minutes, still waiting for the tasks: squeue: exit "
            "status 1: squeue: error: slurm_load_jobs error: Socket timed out on send/recv "
            "operation\n");
  ASSERT_EQ(ends.ends().size(), 2u);
  for (const auto& [name, end] : ends.ends()) EXPECT_EQ(end.kind, JobEnd::Kind::Finished) << name;
}

TEST(SlurmExecutor, ArraysThatAKilledRunLeftAreCancelledBeforeTheNextRunLaysOutItsOwn) {
  SlurmRig s;
  const std::string tool = write_tool(s.rig);
  std::vector<std::string> left;
  {
    SeveredRunner severed(s.slurm);
    SlurmExecutor killed(SlurmSettings{PANRBH_BIN, s.rig.run_dir(), {}, 0}, severed,
                         s.rig.console(), s.clock);
    Ends ends;
    std::thread killer([&] {
      wait_until([&] { return !file_lines(s.rig.at("tool.log")).empty(); }, 60);
      left = file_lines(s.arrays_file());
      severed.cut();
      killed.stop(true);
    });
    ends.run(killed, kTestJobs,
             {tool_job(tool, "hang", "a.out"), tool_job(tool, "hang", "b.out"),
              tool_job(tool, "hang", "c.out")});
    killer.join();
  }
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(file_lines(s.arrays_file()), left);
  EXPECT_FALSE(s.slurm.queued().empty());

  write_file(s.rig.at("release"), "");
  Ends ends;
  ends.run(s.executor, kTestJobs, {tool_job(tool, "ok", "d.out")});
  EXPECT_NE(s.rig.err().find("panrbh: cancelling Slurm arrays that an earlier run in this folder "
                             "left: " +
                             left[0] + "\n"),
            std::string::npos)
      << s.rig.err();
  ASSERT_EQ(ends.ends().size(), 1u);
  EXPECT_EQ(ends.ends().at("d.out").kind, JobEnd::Kind::Finished);
  for (const std::string& task : s.slurm.queued()) EXPECT_NE(task.rfind(left[0] + "_", 0), 0u);
  EXPECT_EQ(file_lines(s.arrays_file()), std::vector<std::string>{});
  // The earlier arrays were cancelled before this run's was submitted.
  const auto calls = s.slurm.calls();
  size_t cancel = calls.size(), submit = calls.size();
  for (size_t k = 0; k < calls.size(); ++k) {
    if (calls[k] == std::vector<std::string>{"scancel", left[0]}) cancel = std::min(cancel, k);
    if (calls[k][0] == "sbatch" && k > 0) submit = k;
  }
  EXPECT_LT(cancel, submit);
}

struct RefusalCase {
  std::string name;
  std::function<void(FakeSlurm&)> setup;
  std::vector<std::string> sbatch_args;
  std::string error;  // how the executor's failure begins
};
void PrintTo(const RefusalCase& c, std::ostream* os) {
  *os << c.name;
}

class SlurmExecutorRefusal : public ::testing::TestWithParam<RefusalCase> {};

// The databases' stage and then the searches' (20 jobs: two arrays of the cluster's 11).
TEST_P(SlurmExecutorRefusal, EndsTheRunWithTheRefusalAndLeavesNothingQueued) {
  const RefusalCase& c = GetParam();
  RigOptions o;
  o.sbatch_args = c.sbatch_args;
  SlurmRig s(o);
  c.setup(s.slurm);
  const std::string tool = write_tool(s.rig);
  Ends ends;
  std::vector<ToolJob> databases, searches;
  for (int i = 0; i < 5; ++i) databases.push_back(database_job(tool, "s" + std::to_string(i)));
  for (int i = 0; i < 20; ++i) searches.push_back(tool_job(tool, "ok", "q" + std::to_string(i)));
  ends.run(s.executor, kTestDatabases, databases);
  ends.run(s.executor, kTestJobs, searches);
  EXPECT_EQ(s.executor.failure().text().rfind(c.error, 0), 0u) << s.executor.failure().text();
  // Tasks whose jobs reported may still be ending their script; a queue that lists nothing
  // once they have is one the run left clear.
  s.slurm.let_running_tasks_end();
  EXPECT_EQ(s.slurm.queued(), std::vector<std::string>{});
  EXPECT_EQ(file_lines(s.arrays_file()), std::vector<std::string>{});
  // What was reported had run.
  for (const auto& [name, end] : ends.ends()) EXPECT_EQ(end.kind, JobEnd::Kind::Finished) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Slurm, SlurmExecutorRefusal,
    ::testing::Values(RefusalCase{"sbatch_missing",
                                  [](FakeSlurm& slurm) { slurm.remove_command("sbatch"); },
                                  {},
                                  "cannot submit the databases to Slurm: cannot start sbatch: "
                                  "No such file or directory"},
                      RefusalCase{"unknown_partition",
                                  [](FakeSlurm&) {},
                                  {"--partition=no-such-partition"},
                                  "cannot submit the databases to Slurm: sbatch: exit status 1: "
                                  "sbatch: error: invalid partition specified: no-such-partition"},
                      // The databases' array and the first of the searches' two pass.
                      RefusalCase{
                          "refused_after_an_array_was_queued",
                          [](FakeSlurm& slurm) {
                            slurm.refuse_submissions_from(
                                3,
                                "sbatch: error: Batch job submission failed: Job violates "
                                "accounting/QOS policy");
                          },
                          {},
                          "cannot submit the searches to Slurm: sbatch: exit status 1: "
                          "sbatch: error: Batch job submission failed: Job violates accounting/QOS "
                          "policy"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace panrbh::testing
