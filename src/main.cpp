#include <csignal>
#include <string>
#include <vector>

#include "platform/process.h"
#include "run/console.h"
#include "run/run_sequence.h"

int main(int argc, char** argv) {
  // A closed standard output must not kill the run halfway through writing its tables.
  std::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> args(argv, argv + argc);
  panrbh::Console console;
  panrbh::platform::SpawnRunner runner;
  return panrbh::run_main(args, console, runner);
}
