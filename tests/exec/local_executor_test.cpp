// The local executor makes each job only as a slot of the pool takes it up: at no moment are more
// jobs made and not yet ended than the pool has slots, each job is reported once by its number,
// and once the run is stopped no job is made any more.
#include "exec/local_executor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "core/finished_outputs.h"
#include "support/run_rig.h"
#include "support/tools.h"

namespace panrbh::testing {
namespace {

constexpr JobStage kLocalJobs{"searches", "panrbh-search"};

// Counts the jobs made, and the most made at one time that had not ended.
class CountedSource {
 public:
  explicit CountedSource(size_t count) : reports_(count, 0) {
    source_.count = count;
    source_.make = [this](size_t k) {
      std::lock_guard lock(mu_);
      ++made_;
      most_ = std::max(most_, made_ - ended_);
      ToolJob job;
      const std::string name = "j" + std::to_string(k) + ".out";
      job.argv = {"tool", "-out", "blastout/" + name};
      job.out_arg = 2;
      job.output = hit_table_output(name, "arg\ttool\t" + name + "\n");
      return job;
    };
  }
  const JobSource& source() const { return source_; }
  Executor::OnEnd recorder() {
    return [this](size_t k, const JobEnd& end) {
      std::lock_guard lock(mu_);
      ++ended_;
      ++reports_.at(k);
      if (end.kind == JobEnd::Kind::Finished) ++finished_;
    };
  }

  size_t made() const { return made_; }
  size_t most() const { return most_; }
  size_t finished() const { return finished_; }
  size_t reported() const { return ended_; }
  bool each_once() const {
    return std::all_of(reports_.begin(), reports_.end(), [](int n) { return n == 1; });
  }
  bool none_twice() const {
    return std::all_of(reports_.begin(), reports_.end(), [](int n) { return n <= 1; });
  }

 private:
  JobSource source_;
  std::mutex mu_;
  size_t made_ = 0;
  size_t ended_ = 0;
  size_t most_ = 0;
  size_t finished_ = 0;
  std::vector<int> reports_;
};

TEST(LocalExecutor, MakesEachJobAsASlotTakesItUp) {
  RecordingRunner runner;
  RunRig rig(rig_options("", 3), &runner);
  ASSERT_TRUE(prepare_state_dirs(false).ok());
  make_dir("blastout");
  CountedSource jobs(40);
  rig.executor().run(kLocalJobs, jobs.source(), jobs.recorder());
  EXPECT_EQ(jobs.made(), 40u);
  EXPECT_LE(jobs.most(), 3u);
  EXPECT_TRUE(jobs.each_once());
  EXPECT_EQ(jobs.finished(), 40u);
  EXPECT_EQ(runner.calls().size(), 40u);
  EXPECT_TRUE(exists("blastout/j39.out"));
}

TEST(LocalExecutor, AStoppedRunMakesNoMoreJobs) {
  RecordingRunner runner;
  RunRig rig(rig_options("", 3), &runner);
  ASSERT_TRUE(prepare_state_dirs(false).ok());
  make_dir("blastout");
  // The first tool to start is interrupted: the jobs that hold a slot end, the rest are dropped.
  runner.respond = [&](const Argv&) {
    rig.executor().stop(false);
    return exited(0);
  };
  CountedSource jobs(40);
  rig.executor().run(kLocalJobs, jobs.source(), jobs.recorder());
  EXPECT_GE(jobs.made(), 1u);
  EXPECT_LE(jobs.made(), 3u);
  EXPECT_EQ(jobs.reported(), jobs.made());
  EXPECT_TRUE(jobs.none_twice());
  EXPECT_EQ(rig.pool().started_total(), 40u);
  EXPECT_EQ(rig.pool().finished_total(), 40u);
}

}  // namespace
}  // namespace panrbh::testing
