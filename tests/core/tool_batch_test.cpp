// A batch of tool jobs: what --resume takes over never reaches the executor, every other job is
// counted as it ends, a failure is told with the stage's tag and what the job was doing, and the
// batch knows which outputs are in place by the jobs' positions.
#include "core/tool_batch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/console.h"
#include "core/finished_outputs.h"
#include "core/messages.h"
#include "platform/file.h"
#include "support/scratch.h"

namespace panrbh::testing {
namespace {

// Ends each job as its output's name begins: "ok" finishes, "fail" fails with exit status 2,
// "stop" is stopped after its tool started, "drop" is never taken up (an interrupted run).
class ScriptedExecutor : public Executor {
 public:
  void run(const JobStage& stage, std::vector<ToolJob> jobs, const OnEnd& on_end) override {
    stages.emplace_back(stage.name);
    for (const ToolJob& job : jobs) {
      const std::string& name = job.output.name;
      handed.push_back(name);
      JobEnd end;
      if (name.rfind("fail", 0) == 0) {
        end.kind = JobEnd::Kind::Failed;
        end.error = "exit status 2";
      } else if (name.rfind("stop", 0) == 0) {
        end.kind = JobEnd::Kind::Stopped;
      } else if (name.rfind("drop", 0) == 0) {
        continue;
      }
      on_end(job, end);
    }
  }
  void stop(bool) override {}
  platform::Status failure() const override {
    return refusal.empty() ? platform::Status() : platform::Status::failure(refusal);
  }
  size_t started_total() const override { return 0; }
  size_t finished_total() const override { return 0; }

  std::vector<std::string> stages;
  std::vector<std::string> handed;  // the jobs' output names, in the order handed over
  std::string refusal;
};

ToolJob job_named(const std::string& name) {
  ToolJob job;
  job.argv = {"tool", "-out", "blastout/" + name};
  job.out_arg = 2;
  job.output = hit_table_output(name, "arg\ttool\t" + name + "\n");
  return job;
}

// The output as an earlier run left it: finished, with its record (another one when changed).
void finish_earlier(ToolJob job, bool changed = false) {
  if (changed) job.output.record += "changed\n";
  write_file(job.output.temp_path, "an earlier run's\n");
  ASSERT_TRUE(promote(job.output).ok());
}

struct LoggedConsole {
  explicit LoggedConsole(const std::string& dir) {
    if (!out_file.create(dir + "/out").ok() || !err_file.create(dir + "/err").ok()) {
      throw std::runtime_error("cannot create the console's files in " + dir);
    }
  }
  platform::OutputFile out_file;
  platform::OutputFile err_file;
  Console console{out_file, err_file};
};

TEST(ToolBatch, TakesOverCountsAndTellsEachEnd) {
  ScratchDir dir;
  LoggedConsole log(dir.path());
  WorkingDir cwd(dir.path());
  ASSERT_TRUE(prepare_state_dirs(false).ok());
  make_dir("blastout");
  finish_earlier(job_named("ok.reused"));
  // Made by other arguments: run again, and its failure leaves nothing of this in place.
  finish_earlier(job_named("fail.1"), true);

  ScriptedExecutor executor;
  ToolBatch batch(
      JobStage{"alignments", "panrbh-align"}, log.console, true,
      {kTagCoreTree, [](const ToolJob& job) { return "align " + job.output.name + ": "; }});
  std::vector<size_t> at;
  for (const char* name : {"ok.reused", "ok.made", "fail.1", "stop.1", "drop.1"}) {
    at.push_back(batch.add(job_named(name)));
  }
  at.push_back(batch.add_failed(job_named("ok.blocked"), "its database failed"));
  EXPECT_EQ(at, (std::vector<size_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_FALSE(batch.will_run(0));
  EXPECT_TRUE(batch.will_run(1));
  EXPECT_FALSE(batch.will_run(5));
  const ToolJobCounts counts = batch.run(executor);

  EXPECT_EQ(executor.stages, std::vector<std::string>{"alignments"});
  EXPECT_EQ(executor.handed, (std::vector<std::string>{"ok.made", "fail.1", "stop.1", "drop.1"}));
  EXPECT_EQ(counts.needed, 6u);
  EXPECT_EQ(counts.reused, 1u);
  EXPECT_EQ(counts.run, 2u);
  EXPECT_EQ(counts.failed, 2u);
  EXPECT_EQ(counts.stopped, 1u);
  const std::vector<bool> finished = {batch.finished(0), batch.finished(1), batch.finished(2),
                                      batch.finished(3), batch.finished(4), batch.finished(5)};
  EXPECT_EQ(finished, (std::vector<bool>{true, true, false, false, false, false}));
  EXPECT_TRUE(batch.reused(0));
  EXPECT_FALSE(batch.reused(1));
  EXPECT_FALSE(exists("blastout/fail.1"));
  EXPECT_EQ(read_file(dir / "out"),
            "coreTreeErr: align ok.blocked: its database failed\n"
            "coreTreeErr: align fail.1: exit status 2\n");
  EXPECT_NE(read_file(dir / "err").find("fail.1 failed: exit status 2"), std::string::npos);
}

TEST(ToolBatch, WithoutResumeRunsEveryJobAndTellsAnExecutorThatRefused) {
  ScratchDir dir;
  LoggedConsole log(dir.path());
  WorkingDir cwd(dir.path());
  ASSERT_TRUE(prepare_state_dirs(false).ok());
  make_dir("blastout");
  finish_earlier(job_named("ok.1"));

  ScriptedExecutor executor;
  executor.refusal = "cannot submit the searches to Slurm: sbatch: exit status 1";
  ToolBatch batch(JobStage{"searches", "panrbh-search"}, log.console, false);
  batch.add(job_named("ok.1"));
  batch.add(job_named("stop.1"));
  const ToolJobCounts counts = batch.run(executor);
  EXPECT_EQ(executor.handed, (std::vector<std::string>{"ok.1", "stop.1"}));
  EXPECT_EQ(counts.reused, 0u);
  EXPECT_EQ(counts.run, 1u);
  EXPECT_TRUE(batch.finished(0));
  EXPECT_FALSE(batch.reused(0));
  EXPECT_EQ(read_file(dir / "out"),
            "Error: cannot submit the searches to Slurm: sbatch: exit status 1\n");
}

}  // namespace
}  // namespace panrbh::testing
