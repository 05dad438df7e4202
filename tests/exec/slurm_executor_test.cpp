// The Slurm executor against a real cluster, with a stand-in tool: jobs bundled over several
// arrays all end as their tools did, a throttle bounds the tasks that run at once, and a stopped
// run leaves nothing in the queue and nothing half written.
#include "exec/slurm_executor.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <ostream>
#include <thread>

#include "cli/launch.h"
#include "core/finished_outputs.h"
#include "exec/slurm_rig.h"
#include "platform/process.h"
#include "support/run_rig.h"

namespace panrbh::testing {
namespace {

// A stand-in tool, "tool -mode MODE -out PATH", that logs "+ PATH" as it starts and "- PATH"
// as it ends, and by MODE: ok writes its output, fail exits with status 3, slow sleeps a second
// first, hang sleeps a minute, stubborn does so ignoring SIGTERM.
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
                   "  slow) sleep 1 ;;\n"
                   "  hang) exec sleep 60 ;;\n"
                   "  stubborn) trap '' TERM; exec sleep 60 ;;\n"
                   "esac\n"
                   "echo hit > \"$out\"\n"
                   "echo \"- $out\" >> '" +
                   log + "'\n");
  return tool;
}

ToolJob tool_job(const std::string& tool, const std::string& mode, const std::string& name) {
  ToolJob job;
  job.argv = {tool, "-mode", mode, "-out", "blastout/" + name};
  job.out_arg = 4;
  job.output = hit_table_output(name, make_record(job.argv, {}));
  return job;
}

// The ends that the executor reported, by output name.
class Ends {
 public:
  Executor::OnEnd recorder() {
    return [this](const ToolJob& job, const JobEnd& end) {
      std::lock_guard lock(mu_);
      ++reports_[job.output.name];
      ends_[job.output.name] = end;
    };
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

struct SlurmRig {
  RunRig rig;
  platform::SystemRunner commands;
  SlurmExecutor executor;
  explicit SlurmRig(int throttle = 0)
      : executor(SlurmSettings{PANRBH_BIN, rig.run_dir(), {}, throttle}, commands, rig.console()) {
    make_dir(rig.run_dir() + "/blastout");
    static_cast<void>(prepare_state_dirs(true));
  }
};

TEST(SlurmExecutor, JobsOverSeveralArraysAllEndAsTheirToolsDid) {
  PANRBH_NEED_SLURM();
  const size_t max_array = slurm_max_array_size();
  if (max_array == 0 || max_array > 12) {
    GTEST_SKIP() << "the cluster's MaxArraySize is " << max_array
                 << "; these jobs need more arrays under 12 (PANRBH_SLURM_MAX_ARRAY=11)";
  }
  SlurmRig s;
  const std::string tool = write_tool(s.rig);
  std::vector<ToolJob> jobs;
  for (int i = 0; i < 30; ++i) {
    jobs.push_back(tool_job(tool, i % 7 == 3 ? "fail" : "ok", "j" + std::to_string(i) + ".out"));
  }
  Ends ends;
  s.executor.run(jobs, ends.recorder());

  EXPECT_EQ(s.executor.failure(), "");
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
  const auto tasks = logged_tasks(s.rig.run_dir());
  EXPECT_GE(tasks.size(), 3u);
  size_t total = 0;
  for (const auto& [id, indices] : tasks) {
    EXPECT_LT(indices.back(), max_array) << id;
    total += indices.size();
  }
  EXPECT_EQ(total, 30u);
  EXPECT_EQ(list(s.rig.run_dir() + "/.panrbh/partial"), std::vector<std::string>{});
}

TEST(SlurmExecutor, AThrottleOfOneRunsOneTaskAtATime) {
  PANRBH_NEED_SLURM();
  SlurmRig s(1);
  const std::string tool = write_tool(s.rig);
  std::vector<ToolJob> jobs;
  for (int i = 0; i < 4; ++i) jobs.push_back(tool_job(tool, "slow", "s" + std::to_string(i)));
  Ends ends;
  s.executor.run(jobs, ends.recorder());
  ASSERT_EQ(ends.ends().size(), 4u);
  for (const auto& [name, end] : ends.ends()) EXPECT_EQ(end.kind, JobEnd::Kind::Finished) << name;
  EXPECT_EQ(logged_tasks(s.rig.run_dir()).size(), 1u);
  // The node has room for two; the log shows the tools one after the other.
  int running = 0, most = 0;
  for (const std::string& line : file_lines(s.rig.at("tool.log"))) {
    running += line[0] == '+' ? 1 : -1;
    most = std::max(most, running);
  }
  EXPECT_EQ(most, 1);
}

struct StopCase {
  std::string name;
  std::string mode;
  bool force;  // a second request follows the first
};
void PrintTo(const StopCase& c, std::ostream* os) {
  *os << c.name;
}

class SlurmStop : public ::testing::TestWithParam<StopCase> {};

TEST_P(SlurmStop, CancelsEveryTaskReportsTheRunningJobsStoppedAndLeavesNothingBehind) {
  PANRBH_NEED_SLURM();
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
  s.executor.run(jobs, ends.recorder());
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
  std::vector<std::string> ids;
  for (const auto& [id, indices] : logged_tasks(s.rig.run_dir())) ids.push_back(id);
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_EQ(still_queued(ids), std::vector<std::string>{});
  EXPECT_EQ(list(s.rig.run_dir() + "/blastout"), std::vector<std::string>{});
  if (!c.force) {
    // The tasks took the request and removed what their tools were writing.
    EXPECT_EQ(list(s.rig.run_dir() + "/.panrbh/partial"), std::vector<std::string>{});
  }
  // Stopped is stopped: a later run() starts nothing.
  s.executor.run({tool_job(tool, "ok", "late")}, ends.recorder());
  EXPECT_EQ(ends.ends().count("late"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Slurm, SlurmStop,
                         ::testing::Values(StopCase{"stop", "hang", false},
                                           // Tools that ignore SIGTERM are killed outright.
                                           StopCase{"force", "stubborn", true}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace panrbh::testing
