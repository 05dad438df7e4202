// Stand-ins for the outside tools inside the test process: a runner that starts nothing, and one
// that records every call (answering it through a callback) instead of starting it.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/process.h"

namespace panrbh::testing {

using Argv = std::vector<std::string>;

// A clean exit, or another exit status.
platform::ProcessOutcome exited(int code);

// Every start fails: for runs that must not reach a tool.
class NoTools : public platform::ProcessRunner {
 public:
  using ProcessRunner::run;
  platform::ProcessOutcome run(const Argv& argv, const platform::StartOptions&) override;
};

class RecordingRunner : public platform::ProcessRunner {
 public:
  // Decides each call's outcome; a clean exit when unset. Called under the runner's lock. On a
  // clean exit the runner writes the (empty) file named after -out, as the tools would.
  std::function<platform::ProcessOutcome(const Argv&)> respond;

  using ProcessRunner::run;
  platform::ProcessOutcome run(const Argv& argv, const platform::StartOptions&) override;
  // The calls in the order the runner received them.
  std::vector<Argv> calls() const;

 private:
  mutable std::mutex mu_;
  std::vector<Argv> calls_;
};

}  // namespace panrbh::testing
