#include <csignal>
#include <string>
#include <vector>

#include "platform/process.h"
#include "run/console.h"
#include "run/run_sequence.h"

int main(int argc, char** argv) {
  // A closed standard output must not kill the run halfway through writing its tables, nor must
  // a file that reaches the size limit: both writes then fail with an error that is reported.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  std::vector<std::string> args(argv, argv + argc);
  panrbh::Console console;
  panrbh::platform::SpawnRunner runner;
  return panrbh::run_main(args, console, runner);
}
