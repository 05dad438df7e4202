/*
 * Answers tool calls without starting a process: one runner refuses each call, the other records
 * it and takes the outcome from a callback or reports a clean exit.
 */
#include "support/tools.h"

#include <algorithm>
#include <cerrno>

#include "support/scratch.h"

namespace panrbh::testing {

platform::ProcessOutcome exited(int code) {
  platform::ProcessOutcome outcome;
  outcome.kind = platform::ProcessOutcome::Kind::Exited;
  outcome.code = code;
  return outcome;
}

platform::ProcessOutcome NoTools::run(const Argv& argv, const platform::StartOptions&) {
  // ENOENT is the error that a missing program gives. The command line must not be empty, since
  // at(0) throws then.
  return {platform::ProcessOutcome::Kind::StartFailed, ENOENT, argv.at(0)};
}

platform::ProcessOutcome RecordingRunner::run(const Argv& argv, const platform::StartOptions&) {
  // Held until the return, so calls from several threads are answered one at a time; a respond
  // callback that calls calls() would deadlock.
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

}  // namespace panrbh::testing
