// The Slurm cluster that the cluster tests run against: scripts/test.sh starts a throwaway
// single-node one (scripts/slurm-cluster.sh) and asks for the tests to run; without a cluster a
// developer's run skips them.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace panrbh::testing {

// Empty when a cluster answers; otherwise why the cluster tests cannot run.
std::string slurm_unavailable();
// The test run asks for the cluster tests (PANRBH_SLURM_REQUIRED is set): without a cluster they
// fail instead of being skipped.
bool slurm_required();
// The cluster's MaxArraySize; 0 when it cannot be read.
size_t slurm_max_array_size();
// The jobs among ids (array job ids) that squeue still lists, one entry per line it prints.
std::vector<std::string> still_queued(const std::vector<std::string>& ids);
// Task indices per array id, in order, of tasks named "<array>_<index>".
std::map<std::string, std::vector<size_t>> tasks_by_array(const std::vector<std::string>& tasks);
// The tasks whose logs a Slurm run left in its run folder (.panrbh/slurm/logs/<array>_<index>.log):
// task indices per array id. A run keeps the logs of the tasks that failed a job.
std::map<std::string, std::vector<size_t>> logged_tasks(const std::string& run_dir);
// The tasks ("<array>_<index>") that the cluster ran in run_dir (an absolute path), as
// `scontrol show job` lists them while Slurm keeps the records of ended jobs (MinJobAge).
std::vector<std::string> cluster_tasks_in(const std::string& run_dir);

}  // namespace panrbh::testing
