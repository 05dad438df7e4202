// One tool job and what an earlier run left in its output's place: however the job ends, no
// earlier output or record stands there afterwards, so nothing stale passes for this run's.
#include "core/tool_job.h"

#include <gtest/gtest.h>

#include <csignal>
#include <ostream>
#include <string>
#include <vector>

#include "core/finished_outputs.h"
#include "support/scratch.h"
#include "support/tools.h"

namespace panrbh::testing {
namespace {

// In the working directory, a fresh run folder's state folders and blastout/, and a job of
// tool that writes the hit table blastout/A.vs.B.out.
ToolJob hit_table_job(const std::string& tool) {
  EXPECT_TRUE(prepare_state_dirs(true).ok());
  make_dir("blastout");
  ToolJob job;
  job.argv = {tool, "-out", "blastout/A.vs.B.out"};
  job.out_arg = 2;
  job.output = hit_table_output("A.vs.B.out", "arg\t" + tool + "\n");
  return job;
}

struct EndCase {
  std::string name;
  int exit_status;
  bool stopping;  // the run is being interrupted
  JobEnd::Kind kind;
  std::string table;  // blastout/A.vs.B.out afterwards, "-" for none
};
void PrintTo(const EndCase& c, std::ostream* os) {
  *os << c.name;
}

class ToolJobEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(ToolJobEnd, LeavesThisRunsOutputOrNone) {
  const EndCase& c = GetParam();
  ScratchDir dir;
  WorkingDir cwd(dir.path());
  ToolJob job = hit_table_job("bp");
  // An earlier run's hit table, finished with its record.
  write_file(job.output.temp_path, "an earlier run's hit\n");
  ASSERT_TRUE(promote(job.output).ok());
  ASSERT_TRUE(is_finished(job.output));

  RecordingRunner runner;
  runner.respond = [&c](const Argv&) { return exited(c.exit_status); };
  const std::atomic<bool> stopping{c.stopping};
  JobEnd end = run_tool_job(runner, job, stopping);
  EXPECT_EQ(end.kind, c.kind);
  if (c.table == "-") {
    EXPECT_FALSE(exists("blastout/A.vs.B.out"));
    EXPECT_FALSE(exists(job.output.record_path));
  } else {
    EXPECT_EQ(read_file("blastout/A.vs.B.out"), c.table);
    EXPECT_TRUE(is_finished(job.output));
  }
  EXPECT_TRUE(list(".panrbh/partial").empty());
}

INSTANTIATE_TEST_SUITE_P(
    Core, ToolJobEnd,
    ::testing::Values(EndCase{"finished", 0, false, JobEnd::Kind::Finished, ""},
                      EndCase{"failed", 2, false, JobEnd::Kind::Failed, "-"},
                      // Ctrl-C stopped the tool: the earlier table must not pass for this run's
                      // (a run with --resume makes it anew).
                      EndCase{"stopped", 130, true, JobEnd::Kind::Stopped, "-"}),
    [](const auto& info) { return info.param.name; });

platform::ProcessOutcome signaled(int signal) {
  platform::ProcessOutcome outcome;
  outcome.kind = platform::ProcessOutcome::Kind::Signaled;
  outcome.code = signal;
  return outcome;
}

// A tool that may crash now and then is tried once more when it dies of a signal nobody sent;
// not when it failed of its own accord, was asked to stop, or crashes again.
struct CrashCase {
  std::string name;
  bool retry;                                      // the job allows one more try
  std::vector<platform::ProcessOutcome> outcomes;  // of the tool's starts, in order
  size_t starts;
  JobEnd::Kind kind;
};
void PrintTo(const CrashCase& c, std::ostream* os) {
  *os << c.name;
}

class ToolJobCrash : public ::testing::TestWithParam<CrashCase> {};

TEST_P(ToolJobCrash, IsTriedOnceMoreWhenAllowed) {
  const CrashCase& c = GetParam();
  ScratchDir dir;
  WorkingDir cwd(dir.path());
  ToolJob job = hit_table_job("tool");
  job.retry_if_crashed = c.retry;

  RecordingRunner runner;
  size_t start = 0;
  runner.respond = [&](const Argv&) { return c.outcomes.at(start++); };
  const std::atomic<bool> stopping{false};
  JobEnd end = run_tool_job(runner, job, stopping);
  EXPECT_EQ(runner.calls().size(), c.starts);
  EXPECT_EQ(end.kind, c.kind);
  EXPECT_EQ(is_finished(job.output), c.kind == JobEnd::Kind::Finished);
}

INSTANTIATE_TEST_SUITE_P(
    Core, ToolJobCrash,
    ::testing::Values(
        CrashCase{
            "crash_then_clean", true, {signaled(SIGSEGV), exited(0)}, 2, JobEnd::Kind::Finished},
        CrashCase{
            "crash_twice", true, {signaled(SIGSEGV), signaled(SIGSEGV)}, 2, JobEnd::Kind::Failed},
        CrashCase{
            "crash_without_retry", false, {signaled(SIGSEGV), exited(0)}, 1, JobEnd::Kind::Failed},
        CrashCase{"failed_exit", true, {exited(1), exited(0)}, 1, JobEnd::Kind::Failed},
        CrashCase{"asked_to_stop", true, {signaled(SIGTERM), exited(0)}, 1, JobEnd::Kind::Failed}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace panrbh::testing
