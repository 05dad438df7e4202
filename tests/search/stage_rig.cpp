/*
 * Lets a test drive the search stages without starting a tool. Each tool call ends in the
 * recording runner, which notes the arguments, takes the outcome from the test's callback or
 * assumes a clean exit, and then leaves an empty output file. The rig owns the console and pool
 * that the context works with, and reads printed text back from out.txt.
 */
#include "search/stage_rig.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

namespace panrbh::testing {

platform::ProcessOutcome RecordingRunner::run(const Argv& argv) {
  // The lock is held while respond runs, so respond must not call calls(): the mutex is not
  // recursive.
  std::lock_guard lock(mu_);
  calls_.push_back(argv);
  platform::ProcessOutcome outcome = respond ? respond(argv) : exited(0);
  outcome.program = argv.empty() ? std::string() : argv[0];
  // Like the real tools, a clean exit leaves the file named after -out.
  auto out = std::find(argv.begin(), argv.end(), "-out");
  if (outcome.ok() && out != argv.end() && out + 1 != argv.end()) write_file(*(out + 1), "");
  return outcome;
}

std::vector<Argv> RecordingRunner::calls() const {
  std::lock_guard lock(mu_);
  return calls_;
}

platform::ProcessOutcome exited(int code) {
  platform::ProcessOutcome outcome;
  outcome.kind = platform::ProcessOutcome::Kind::Exited;
  outcome.code = code;
  return outcome;
}

// Members are built in the header's order; the pool reads its job count from args_, as args has
// been moved from by then.
StageRig::StageRig(Args args, platform::ProcessRunner& runner)
    : cwd_(scratch_.path()),
      args_(std::move(args)),
      out_fd_(::open((scratch_ / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)),
      err_fd_(::open((scratch_ / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)),
      console_(out_fd_, err_fd_),
      pool_(args_.jobs, &console_),
      ctx_(std::make_unique<RunContext>(args_, console_, pool_, runner)) {
  make_dir(scratch_ / "db");
  make_dir(scratch_ / "blastout");
}

StageRig::~StageRig() {
  // The context refers to the console, so it goes before the console's descriptors are closed.
  ctx_.reset();
  ::close(out_fd_);
  ::close(err_fd_);
}

std::vector<std::string> StageRig::out_lines_starting(const std::string& prefix) const {
  std::vector<std::string> lines;
  std::istringstream in(out());
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(prefix, 0) == 0) lines.push_back(line);
  }
  return lines;
}

Args stage_args(const std::string& input, int jobs, const std::string& makeblastdb,
                const std::string& blastp) {
  Args args;
  args.input = input;
  args.makeblastdb = makeblastdb;
  args.blastp = blastp;
  // No command line is parsed here, so each threshold's text and number must be kept equal by
  // hand.
  args.identity_text = "50";
  args.coverage_text = "70";
  args.identity = 50;
  args.coverage = 70;
  args.jobs = jobs;
  return args;
}

}  // namespace panrbh::testing
