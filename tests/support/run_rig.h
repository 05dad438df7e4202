// A run built from a plan inside the test process (or a benchmark): a scratch folder holding the
// input folder "in" and the run folder "run" (the working directory while the rig lives), a
// console that writes to files there, the run's job pool and the local executor over a process
// runner of the caller's choosing. Stages are then called with rig.plan() and the rig's services.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/job_pool.h"
#include "core/run_plan.h"
#include "exec/local_executor.h"
#include "platform/file.h"
#include "platform/process.h"
#include "support/scratch.h"
#include "support/tools.h"

namespace panrbh::testing {

// Options of a plan over the input folder `input`: the thresholds 50 and 70, the given number of
// jobs and stand-in tool names.
Options rig_options(const std::string& input, int jobs = 3, const std::string& makeblastdb = "mkdb",
                    const std::string& blastp = "bp");

class RunRig {
 public:
  // Without a runner, tools cannot be started (NoTools). options.input is set to the rig's input
  // folder unless it is set already; run_dir, when given, is the run folder instead of the
  // rig's own (a benchmark's data folder).
  explicit RunRig(Options options = rig_options(""), platform::ProcessRunner* runner = nullptr,
                  const std::string& run_dir = {});
  ~RunRig();
  RunRig(const RunRig&) = delete;
  RunRig& operator=(const RunRig&) = delete;

  const std::string& input_dir() const { return input_dir_; }
  const std::string& run_dir() const { return run_dir_; }
  std::string at(const std::string& name) const { return scratch_ / name; }

  // Writes in/<strain>.fasta and lists it as the next strain.
  void add_strain(const std::string& strain, const std::string& content);
  // Lists an entry of the input folder (that need not exist) as the next strain.
  void add_entry(const std::string& entry);
  // Lists every entry of the input folder, in name order, as the strains.
  void add_input_folder();

  // The plan over the strains listed so far; made anew after a strain is added.
  const RunPlan& plan();
  Options& options() { return options_; }

  Console& console() { return console_; }
  JobPool& pool() { return pool_; }
  Executor& executor() { return executor_; }

  // What the run printed on standard output and standard error.
  std::string out() const { return read_file(scratch_ / "out.txt"); }
  std::string err() const { return read_file(scratch_ / "err.txt"); }
  // Lines of standard output that start with prefix.
  std::vector<std::string> out_lines_starting(const std::string& prefix) const;

 private:
  static platform::OutputFile open_output(const std::string& path);

  ScratchDir scratch_;
  std::string input_dir_;
  std::string run_dir_;
  Options options_;
  std::vector<std::string> entries_;
  std::unique_ptr<RunPlan> plan_;
  platform::OutputFile out_file_;
  platform::OutputFile err_file_;
  Console console_;
  NoTools no_tools_;
  JobPool pool_;
  LocalExecutor executor_;
  WorkingDir cwd_;
};

}  // namespace panrbh::testing
