// What a task of a Slurm run says in its log when it cannot do its work, or a job of its bundle
// fails: panrbh started in task mode as Slurm starts it, on bundles made for the case.
#include "exec/slurm_task.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cli/launch.h"
#include "core/finished_outputs.h"
#include "exec/slurm_files.h"
#include "support/run_rig.h"

namespace panrbh::testing {
namespace {

// A job whose tool writes a line on its standard error and exits with status 3.
ToolJob failing_job() {
  ToolJob job;
  job.argv = {"/bin/sh", "-c", "echo 'no database' >&2; exit 3", "-out", "blastout/a.out"};
  job.out_arg = 4;
  job.output = hit_table_output("a.out", make_record(job.argv, {}));
  return job;
}

TEST(SlurmTask, SaysInItsLogWhatKeptItFromItsWork) {
  struct Case {
    const char* name;
    bool in_array;                                 // SLURM_ARRAY_TASK_ID=0 is set
    std::function<void(const std::string&)> make;  // lays out the array folder
    int status;
    std::string err;  // with "@" for the array folder
  };
  const std::vector<ToolJob> jobs = {failing_job()};
  const std::vector<Case> cases = {
      {"outside an array", false, [](const std::string&) {}, 1,
       "panrbh: --slurm-task runs only as a task of a Slurm job array (SLURM_ARRAY_TASK_ID is "
       "not set)\n"},
      {"no bundle", true, [](const std::string&) {}, 1,
       "panrbh: open @/0.task: No such file or directory\n"},
      {"not a bundle", true,
       [](const std::string& dir) { write_file(dir + "/0.task", "12:cut\n"); }, 1,
       "panrbh: @/0.task holds no bundle of tool jobs\n"},
      {"a job fails", true,
       [&](const std::string& dir) {
         write_file(slurm::bundle_file(dir, 0), slurm::encode_jobs(jobs, 0, 1));
       },
       0, "panrbh: blastout/a.out: exit status 3\n"},
      {"the end cannot be recorded", true,
       [&](const std::string& dir) {
         write_file(slurm::bundle_file(dir, 0), slurm::encode_jobs(jobs, 0, 1));
         make_dir(slurm::ends_file(dir, 0));
       },
       1,
       "panrbh: blastout/a.out: exit status 3\n"
       "panrbh: cannot record the end of blastout/a.out: rename @/0.ends.partial: Is a "
       "directory\n"},
  };
  for (const Case& c : cases) {
    RunRig rig;
    make_dir(rig.run_dir() + "/blastout");
    static_cast<void>(prepare_state_dirs(false));
    const std::string dir = rig.at("array");
    make_dir(dir);
    c.make(dir);
    LaunchOptions launch;
    launch.args = {kTaskOption, dir};
    launch.cwd = rig.run_dir();
    if (c.in_array) launch.env = {"SLURM_ARRAY_TASK_ID=0"};
    launch.out_path = rig.at("task.out");
    launch.err_path = rig.at("task.err");
    Launched task(launch);
    EXPECT_EQ(task.wait(), c.status) << c.name;
    std::string err = c.err;
    for (size_t at = err.find('@'); at != std::string::npos; at = err.find('@', at + dir.size())) {
      err.replace(at, 1, dir);
    }
    EXPECT_EQ(read_file(rig.at("task.err")), err) << c.name;
    EXPECT_EQ(read_file(rig.at("task.out")), "") << c.name;
  }
}

}  // namespace
}  // namespace panrbh::testing
