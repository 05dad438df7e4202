// Running the search stages inside the test process: a run context over a scratch folder whose
// console writes to files, and a process runner that records every tool call instead of starting
// it (or answers it through a callback).
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/process.h"
#include "run/cli.h"
#include "run/console.h"
#include "run/context.h"
#include "run/job_pool.h"
#include "support/scratch.h"

namespace panrbh::testing {

using Argv = std::vector<std::string>;

class RecordingRunner : public platform::ProcessRunner {
 public:
  // Decides each call's outcome; a clean exit when unset. Called under the runner's lock. On a
  // clean exit the runner writes the (empty) file named after -out, as the tools would.
  std::function<platform::ProcessOutcome(const Argv&)> respond;

  platform::ProcessOutcome run(const Argv& argv) override;
  // The calls in the order the runner received them.
  std::vector<Argv> calls() const;

 private:
  mutable std::mutex mu_;
  std::vector<Argv> calls_;
};

platform::ProcessOutcome exited(int code);

// A run context over a scratch run folder (the working directory while the rig lives, with db/
// and blastout/ made) whose console writes to out.txt and err.txt there.
class StageRig {
 public:
  StageRig(Args args, platform::ProcessRunner& runner);
  ~StageRig();

  RunContext& ctx() { return *ctx_; }
  std::string out() const { return read_file(scratch_ / "out.txt"); }
  std::string err() const { return read_file(scratch_ / "err.txt"); }
  // Lines of standard output that start with prefix.
  std::vector<std::string> out_lines_starting(const std::string& prefix) const;

 private:
  ScratchDir scratch_;
  WorkingDir cwd_;
  Args args_;
  int out_fd_;
  int err_fd_;
  Console console_;
  JobPool pool_;
  std::unique_ptr<RunContext> ctx_;
};

Args stage_args(const std::string& input, int jobs = 3, const std::string& makeblastdb = "mkdb",
                const std::string& blastp = "bp");

}  // namespace panrbh::testing
