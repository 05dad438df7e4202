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
  void run(const JobStage& stage, const JobSource& jobs, const OnEnd& on_end) override {
    stages.emplace_back(stage.name);
    for (size_t k = 0; k < jobs.count; ++k) {
      const ToolJob job = jobs.make(k);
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
      on_end(k, end);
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

// A batch too large to keep makes each job only when it is needed: to look for an earlier run's
// output (with resume), when the executor runs it, and to tell its failure; positions keep their
// meaning across the jobs taken over or failed before the run.
TEST(ToolBatch, MadeJobsAreMadeOnlyWhenNeeded) {
  struct Case {
    bool resume;
    std::vector<int> made_by_add;  // calls of make per position after add_made
    std::vector<int> made_in_all;  // and after the run
    std::vector<std::string> handed;
    std::vector<bool> finished;
    std::vector<size_t> ended;  // positions, as on_ended was told them
    size_t reused, run;
  };
  const std::vector<std::string> names = {"ok.0", "fail.1", "ok.2", "ok.blocked", "drop.4"};
  // With resume, ok.0 is finished in blastout/ and drop.4 is held elsewhere (taken_over).
  const std::vector<Case> cases = {
      {false,
       {0, 0, 0, 1, 0},
       {1, 2, 1, 1, 1},
       {"ok.0", "fail.1", "ok.2", "drop.4"},
       {true, false, true, false, false},
       {0, 1, 2},
       0,
       3},
      {true,
       {1, 1, 1, 1, 1},
       {1, 3, 2, 1, 1},
       {"fail.1", "ok.2"},
       {true, false, true, false, true},
       {1, 2},
       2,
       2},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    LoggedConsole log(dir.path());
    WorkingDir cwd(dir.path());
    ASSERT_TRUE(prepare_state_dirs(false).ok());
    make_dir("blastout");
    finish_earlier(job_named("ok.0"));

    std::vector<int> made(names.size(), 0);
    std::vector<size_t> ended;
    ScriptedExecutor executor;
    ToolBatch batch(JobStage{"searches", "panrbh-search"}, log.console, c.resume);
    batch.take_over_with([](size_t at, const ToolJob&) { return at == 4; });
    batch.on_ended([&](size_t at) { ended.push_back(at); });
    batch.add_made(
        names.size(),
        [&](size_t k) {
          ++made[k];
          return job_named(names[k]);
        },
        [](size_t k) { return k == 3 ? std::string("its database failed") : std::string(); });
    EXPECT_EQ(made, c.made_by_add) << c.resume;
    const ToolJobCounts counts = batch.run(executor);

    EXPECT_EQ(made, c.made_in_all) << c.resume;
    EXPECT_EQ(executor.handed, c.handed) << c.resume;
    std::vector<bool> finished;
    for (size_t k = 0; k < names.size(); ++k) finished.push_back(batch.finished(k));
    EXPECT_EQ(finished, c.finished) << c.resume;
    EXPECT_EQ(ended, c.ended) << c.resume;
    EXPECT_EQ(counts.needed, names.size());
    EXPECT_EQ(counts.reused, c.reused) << c.resume;
    EXPECT_EQ(counts.run, c.run) << c.resume;
    EXPECT_EQ(counts.failed, 2u) << c.resume;
    EXPECT_EQ(read_file(dir / "out"), "Error: its database failed\nError: exit status 2\n");
    EXPECT_NE(read_file(dir / "err").find("fail.1 failed: exit status 2"), std::string::npos);
  }
}

}  // namespace
}  // namespace panrbh::testing
