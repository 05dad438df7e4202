// The fast search on the cluster of support/fake_slurm.h with the real MMseqs2: a task of one
// query chunk that leaves the queue unfinished is reported, and --resume runs only the steps that
// had not finished, to the tables of a local run.
#include <gtest/gtest.h>

#include <thread>

#include "cli/slurm_runs.h"
#include "exec/slurm_rig.h"

namespace panrbh::testing {
namespace {

TEST(SlurmMmseqs, AChunksTaskCancelledFromOutsideIsReportedAndResumeRunsOnlyWhatIsLeft) {
  if (!installed("mmseqs")) GTEST_SKIP() << "needs MMseqs2 (Debian package mmseqs2)";
  TourRig rig;
  rig.copy_tiny3();
  // Logs "<array>_<task> <arguments>" and hangs on the alignment of the second chunk until
  // `release` exists.
  const std::string mm =
      rig.tool("mm", "echo \"${SLURM_ARRAY_JOB_ID}_${SLURM_ARRAY_TASK_ID} $*\" >> '" +
                         rig.at("mm.log") + "'\ncase \"$*\" in align*candidates.1*) [ -e '" +
                         rig.at("release") + "' ] || exec sleep 60 ;; esac\nexec mmseqs \"$@\"\n");
  const std::vector<std::string> tail = {rig.in(), "makeblastdb", "blastp", "50", "70"};
  const std::vector<std::string> args =
      with({"--executor", "slurm", "--quiet", "--search", "mmseqs2", "--mmseqs", mm}, tail);
  Cluster cluster;
  std::string task;
  std::thread canceller([&] {
    // The task that aligns the second chunk, once it has started.
    auto aligning = [&] {
      for (const std::string& line : lines_holding(file_lines(rig.at("mm.log")), " align ")) {
        if (line.find("candidates.1") != std::string::npos) {
          task = line.substr(0, line.find(' '));
          return true;
        }
      }
      return false;
    };
    if (wait_until(aligning, 120)) cluster.slurm.cancel(task);
  });
  const RunResult cancelled = run_here(args, rig.run(), cluster);
  canceller.join();
  ASSERT_FALSE(task.empty()) << read_file(rig.at("mm.log")) << cancelled.out << cancelled.err;
  EXPECT_NE(cancelled.status, 0) << cancelled.out << cancelled.err;
  EXPECT_NE(cancelled.out.find("Error: Slurm task " + task + " ended without finishing"),
            std::string::npos)
      << cancelled.out;
  EXPECT_EQ(list(rig.run() + "/blastout"), std::vector<std::string>{});

  write_file(rig.at("release"), "");
  write_file(rig.at("mm.log"), "");
  const RunResult resumed = run_here(with({"--resume"}, args), rig.run(), cluster);
  EXPECT_EQ(resumed.status, 0) << resumed.out << resumed.err;
  // Only the second chunk's alignment and what comes after it ran again.
  const std::vector<std::string> calls = file_lines(rig.at("mm.log"));
  ASSERT_FALSE(calls.empty());
  for (const std::string& call : calls) {
    const std::string step = call.substr(call.find(' ') + 1);
    EXPECT_TRUE(step.rfind("align ", 0) == 0 || step.rfind("convertalis ", 0) == 0) << call;
  }
  EXPECT_EQ(lines_holding(calls, "candidates.1").size(), 1u);

  TourRig local;
  local.copy_tiny3();
  const Outcome expected =
      run_in({"--quiet", "--search", "mmseqs2", local.in(), "makeblastdb", "blastp", "50", "70"},
             local.run());
  EXPECT_EQ(resumed.out, expected.out);
  for (const auto& [path, content] : expected.files) {
    if (path.rfind("blastout/", 0) == 0 || path.rfind("PG", 0) == 0) {
      EXPECT_EQ(read_file(rig.run() + "/" + path), content) << path;
    }
  }
}

}  // namespace
}  // namespace panrbh::testing
