// The Slurm executor names what it submits after the stage it is told, whatever the kind of the
// stage's outputs, and a new run clears every stage folder an earlier run left. The stand-in
// cluster refuses the array, so that nothing runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/finished_outputs.h"
#include "exec/slurm_executor.h"
#include "platform/fs.h"
#include "support/fake_slurm.h"
#include "support/run_rig.h"

namespace panrbh::testing {
namespace {

bool holds(const std::vector<std::string>& words, const std::string& word) {
  for (const std::string& w : words) {
    if (w == word) return true;
  }
  return false;
}

TEST(SlurmStage, FolderAndJobNameAreTheStagesItIsGiven) {
  RunRig rig;
  FakeClock clock;
  FakeSlurm slurm(clock);
  slurm.refuse_submissions_from(1, "sbatch: error: refused");
  SlurmExecutor executor(SlurmSettings{PANRBH_BIN, rig.run_dir(), {}, 0}, slurm, rig.console(),
                         clock);
  // An earlier run's folder of another stage: no run of this one reads it.
  make_dir(".panrbh/slurm/rechecks/0");
  write_file(".panrbh/slurm/rechecks/0/0.task", "an earlier run's\n");
  static_cast<void>(prepare_state_dirs(false));

  // Jobs whose outputs are hit tables, as an alignment's is: the stage, not the kind of output,
  // names them.
  ToolJob job;
  job.argv = {"tool", "-out", "blastout/a.out"};
  job.out_arg = 2;
  job.output = hit_table_output("a.out", make_record(job.argv, {}));
  std::vector<ToolJob> jobs = {job};
  executor.run(JobStage{"alignments", "panrbh-align"}, jobs_of(jobs), [](size_t, const JobEnd&) {});

  EXPECT_EQ(executor.failure().text().rfind("cannot submit the alignments to Slurm: ", 0), 0u)
      << executor.failure().text();
  std::vector<std::string> sbatch_argv;
  for (const std::vector<std::string>& call : slurm.calls()) {
    if (call.at(0) == "sbatch") sbatch_argv = call;
  }
  const std::vector<std::vector<std::string>> envs = slurm.sbatch_envs();
  ASSERT_EQ(envs.size(), 1u);
  EXPECT_TRUE(holds(sbatch_argv, "--job-name=panrbh-align"));
  EXPECT_TRUE(holds(envs[0], "PANRBH_TASK_DIR=" + rig.run_dir() + "/.panrbh/slurm/alignments/0"));
  EXPECT_TRUE(exists(".panrbh/slurm/alignments/0/0.task"));
  EXPECT_FALSE(exists(".panrbh/slurm/rechecks"));
  EXPECT_FALSE(exists(".panrbh/slurm/searches"));
}

}  // namespace
}  // namespace panrbh::testing
