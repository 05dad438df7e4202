// What a Slurm run of N strains submits: the arrays and tasks of its two stages (N database
// builds, N(N-1) searches), as the Slurm executor bundles them, for a cluster with the given
// MaxArraySize and max_array_tasks (0: none), with or without a throttle (--jobs). No cluster is
// asked; the figures come from the same bundling code that a run uses.
//
//   build/bench/slurm_plan [strains] [MaxArraySize] [max_array_tasks] [throttled: 0|1]
//   (default: 500 1001 0 0)
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "core/numbers.h"
#include "exec/slurm_cluster.h"

namespace {

std::optional<size_t> count_arg(int argc, char** argv, int i, size_t fallback) {
  if (i >= argc) return fallback;
  std::optional<int64_t> n = panrbh::parse_int64(argv[i]);
  if (!n || *n < 0) return std::nullopt;
  return static_cast<size_t>(*n);
}

// "3 arrays (1001 + 1001 + 493 tasks)"
std::string arrays_text(const panrbh::slurm::BundlePlan& plan) {
  std::string text = std::to_string(plan.arrays) + (plan.arrays == 1 ? " array (" : " arrays (");
  for (size_t a = 0; a < plan.arrays; ++a) {
    if (a > 0) text += " + ";
    text += std::to_string(plan.array_size(a));
  }
  return text + " tasks)";
}

// "2495 tasks of 100 jobs" or "of 99 to 100 jobs" when the bundles differ by one.
std::string tasks_text(const panrbh::slurm::BundlePlan& plan) {
  size_t least = plan.jobs, most = 0;
  for (size_t t = 0; t < plan.tasks; ++t) {
    size_t size = plan.end_job(t) - plan.first_job(t);
    least = std::min(least, size);
    most = std::max(most, size);
  }
  std::string text = std::to_string(plan.tasks) + " tasks of " + std::to_string(least);
  if (most != least) text += " to " + std::to_string(most);
  return text + (most == 1 ? " job" : " jobs");
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<size_t> strains = count_arg(argc, argv, 1, 500);
  std::optional<size_t> max_array_size = count_arg(argc, argv, 2, 1001);
  std::optional<size_t> max_array_tasks = count_arg(argc, argv, 3, 0);
  std::optional<size_t> throttled = count_arg(argc, argv, 4, 0);
  if (!strains || !max_array_size || !max_array_tasks || !throttled || *throttled > 1) {
    std::fprintf(stderr,
                 "usage: slurm_plan [strains] [MaxArraySize] [max_array_tasks] [throttled: 0|1]\n");
    return 2;
  }
  panrbh::slurm::ClusterLimits limits;
  limits.max_array_size = *max_array_size;
  limits.max_array_tasks = *max_array_tasks;
  std::printf("%zu strains; MaxArraySize %zu, max_array_tasks %zu, %s\n", *strains, *max_array_size,
              *max_array_tasks, *throttled ? "throttled (--jobs)" : "no throttle");
  size_t arrays = 0, tasks = 0;
  const size_t stage_jobs[] = {*strains, *strains * (*strains > 0 ? *strains - 1 : 0)};
  const char* names[] = {"databases", "searches"};
  for (int s = 0; s < 2; ++s) {
    const panrbh::slurm::BundlePlan plan =
        panrbh::slurm::plan_bundles(stage_jobs[s], limits, *throttled == 1);
    std::printf("%-9s %zu jobs: %s in %s\n", names[s], plan.jobs, tasks_text(plan).c_str(),
                arrays_text(plan).c_str());
    arrays += plan.arrays;
    tasks += plan.tasks;
  }
  std::printf("in all: %zu arrays, %zu tasks\n", arrays, tasks);
  return 0;
}
