/*
 * Prepares the process, collects the arguments as strings and returns the result of run_main as
 * the exit code.
 */
#include <string>
#include <vector>

#include "core/console.h"
#include "platform/process.h"
#include "platform/system.h"
#include "run/run_sequence.h"

int main(int argc, char** argv) {
  panrbh::platform::keep_running_on_write_failures();
  std::vector<std::string> args = panrbh::platform::program_arguments(argc, argv);
  panrbh::Console console;
  panrbh::platform::SystemRunner runner;
  return panrbh::run_main(args, console, runner);
}
