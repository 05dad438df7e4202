// A run folder for driving the pairing stages directly: a scratch folder holding the input
// folder "in" and the run folder "run" (the working directory while the harness lives), and a
// RunContext whose console writes to a file that messages() reads back.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "platform/process.h"
#include "run/cli.h"
#include "run/console.h"
#include "run/context.h"
#include "run/job_pool.h"
#include "support/scratch.h"

namespace panrbh::testing {

class StageHarness {
 public:
  explicit StageHarness(double identity = 50, double coverage = 70, int slots = 3)
      : input_dir_(make_sub("in")),
        run_dir_(make_sub("run")),
        console_path_(scratch_ / "console.txt"),
        console_fd_(::open(console_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)),
        args_(make_args(input_dir_, identity, coverage, slots)),
        console_(console_fd_, console_fd_),
        pool_(slots, &console_),
        ctx_(args_, console_, pool_, runner_),
        cwd_(run_dir_) {}
  ~StageHarness() { ::close(console_fd_); }

  RunContext& ctx() { return ctx_; }
  const std::string& input_dir() const { return input_dir_; }
  const std::string& run_dir() const { return run_dir_; }
  // Everything the stages printed so far.
  std::string messages() const { return read_file(console_path_); }

  // Writes in/<strain>.fasta and lists it as the next strain.
  void add_strain(const std::string& strain, const std::string& content) {
    write_file(input_dir_ + "/" + strain + ".fasta", content);
    add_entry(strain + ".fasta", strain);
  }
  // Lists an entry (that need not exist) as the next strain.
  void add_entry(const std::string& entry, const std::string& strain) {
    ctx_.files.push_back(entry);
    ctx_.PGfirstline.push_back(strain);
  }

 private:
  std::string make_sub(const std::string& name) {
    make_dir(scratch_ / name);
    return scratch_ / name;
  }
  static Args make_args(const std::string& input, double identity, double coverage, int slots) {
    Args a;
    a.input = input;
    a.identity = identity;
    a.coverage = coverage;
    a.jobs = slots;
    return a;
  }

  ScratchDir scratch_;
  std::string input_dir_;
  std::string run_dir_;
  std::string console_path_;
  int console_fd_;
  Args args_;
  Console console_;
  JobPool pool_;
  platform::SpawnRunner runner_;
  RunContext ctx_;
  WorkingDir cwd_;
};

}  // namespace panrbh::testing
