// Whole runs for the Slurm tests: a run as a user starts it, or one in this process against the
// stand-in cluster of support/fake_slurm.h, and what a user compares between two runs.
#pragma once

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <map>
#include <string>
#include <vector>

#include "cli/launch.h"
#include "cli/tour_rig.h"
#include "core/console.h"
#include "platform/file.h"
#include "platform/process.h"
#include "run/run_sequence.h"
#include "support/fake_slurm.h"

namespace panrbh::testing {

inline const std::string kFakeTools = PANRBH_FAKE_TOOLS;

// What a user compares between two runs: standard output and error (of quiet runs, which have
// no summary with times), the exit status and every file of the run folder but the databases
// (makeblastdb stamps them with the time) and the state folder, and the run's page, which tells
// where the tools ran and how long each stage took (every table and figure it shows is compared).
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
  std::map<std::string, std::string> files;
};

// The outcome of a run that ended with r in the folder run.
inline Outcome outcome_of(const RunResult& r, const std::string& run) {
  Outcome o{r.status, r.out, r.err, {}};
  for (auto& [path, content] : snapshot(run)) {
    if (path.rfind("db/", 0) == 0 || path.rfind(".panrbh/", 0) == 0) continue;
    if (path == "report.html") continue;
    o.files[path] = content;
  }
  EXPECT_FALSE(o.files.empty()) << r.out << r.err;
  return o;
}

inline Outcome run_in(const std::vector<std::string>& args, const std::string& run) {
  return outcome_of(run_panrbh(args, run), run);
}

// A cluster for runs in this process, with the time of its waits.
struct Cluster {
  FakeClock clock;
  FakeSlurm slurm{clock};
};

// A whole run in this process, in the folder run, with Slurm's commands going to commands (the
// cluster's, or a runner in front of it); its standard output and error go to out.txt and
// err.txt beside the run folder. The signals that the run takes over are given back after it.
inline RunResult run_here(const std::vector<std::string>& args, const std::string& run,
                          const Cluster& cluster, platform::ProcessRunner& commands) {
  sigset_t mask;
  pthread_sigmask(SIG_SETMASK, nullptr, &mask);
  const std::string out_path = run + "/../out.txt", err_path = run + "/../err.txt";
  RunResult r;
  {
    platform::OutputFile out, err;
    if (!out.create(out_path).ok() || !err.create(err_path).ok()) return r;
    Console console(out, err);
    platform::SystemRunner tools;
    WorkingDir cwd(run);
    std::vector<std::string> argv = {PANRBH_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    r.status = run_main(argv, console, tools, SlurmAccess{commands, cluster.clock, PANRBH_BIN});
  }
  pthread_sigmask(SIG_SETMASK, &mask, nullptr);
  r.out = read_file(out_path);
  r.err = read_file(err_path);
  return r;
}

inline RunResult run_here(const std::vector<std::string>& args, const std::string& run,
                          Cluster& cluster) {
  return run_here(args, run, cluster, cluster.slurm);
}

// run_in for a run in this process on the cluster.
inline Outcome run_in_here(const std::vector<std::string>& args, const std::string& run,
                           Cluster& cluster) {
  return outcome_of(run_here(args, run, cluster), run);
}

inline std::vector<std::string> with(std::vector<std::string> options,
                                     const std::vector<std::string>& rest) {
  options.insert(options.end(), rest.begin(), rest.end());
  return options;
}

// Strain files s1 ... sN with two proteins each, for the stand-in tools.
inline void small_strains(TourRig& rig, int n) {
  for (int k = 1; k <= n; ++k) {
    const std::string s = "s" + std::to_string(k);
    write_file(rig.in() + "/" + s + ".fasta", ">" + s + "_a\nMKV\n>" + s + "_b\nMAA\n");
  }
}

inline std::vector<std::string> stub_args(const TourRig& rig, const std::string& blastp) {
  return {rig.in(), kFakeTools + "/makeblastdb_stub", blastp, "50", "70"};
}

}  // namespace panrbh::testing
