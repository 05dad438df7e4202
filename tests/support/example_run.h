// One finished run of the bundled example (examples/buchnera4) with the real BLAST+ tools,
// shared by the tests that judge such a run, so that the searches run once and not once per test:
//
//   panrbh <examples>/buchnera4 makeblastdb blastp 50 70 --quiet
//
// It lives in the build folder (tests/example-run) and is made again whenever the panrbh binary,
// the example's files or the tools found on PATH change. Under CTest the test
// ExampleRunFixture.MadeOnce makes it first (the CTest fixture "example_run"); a test that reads
// it is listed in PANRBH_EXAMPLE_RUN_READERS in tests/CMakeLists.txt so that it runs after that.
// Run outside CTest (the gtest binary alone), the first call makes it.
//
// Readers must not write into the run folder: a test that runs again in it copies it first
// (copy_example_run).
#pragma once

#include <string>
#include <vector>

#include "support/scratch.h"

namespace panrbh::testing {

struct ExampleRun {
  std::string dir;   // the run folder; read only
  RunResult result;  // exit status, standard output and standard error of the run
};

// panrbh's arguments for the shared run.
std::vector<std::string> example_run_args();

// The finished run, made first when there is none or it is out of date.
ExampleRun example_run();

// Copies the shared run folder, everything in it with its files' times, to the folder to (which
// must not exist yet), so that a run with --resume there reuses its searches.
void copy_example_run(const ExampleRun& run, const std::string& to);

}  // namespace panrbh::testing
