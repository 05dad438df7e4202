// Test support: a scratch folder per test, files written and read whole, and a way to run the
// panrbh binary (or any program) with captured output.
#pragma once

#include <string>
#include <vector>

namespace panrbh::testing {

// Makes a fresh folder under $TMPDIR and removes it (with everything in it) on destruction.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Changes the working directory for the life of the object (tests of stages that work in the
// run folder). Never use it while threads of the test are running.
class WorkingDir {
 public:
  explicit WorkingDir(const std::string& dir);
  ~WorkingDir();

 private:
  std::string old_;
};

void write_file(const std::string& path, const std::string& content);
std::string read_file(const std::string& path);
bool exists(const std::string& path);
// Whether a system-wide program is installed (the Debian packages the client tests use).
bool installed(const std::string& tool);
void make_dir(const std::string& path);
// Names in a folder, sorted; empty when it cannot be listed.
std::vector<std::string> list(const std::string& dir);
// Makes an executable shell script (for fake tools).
void write_script(const std::string& path, const std::string& body);

struct RunResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};

// Runs argv[0] (looked up on PATH when it has no '/') in cwd with stdin on /dev/null, the
// variables of env ("NAME=value") set on top of the inherited ones, and captures standard output
// and error.
RunResult run_program(const std::vector<std::string>& argv, const std::string& cwd,
                      const std::vector<std::string>& env = {});

// Runs the panrbh binary under test with the given arguments in cwd.
RunResult run_panrbh(const std::vector<std::string>& args, const std::string& cwd);

// A python3 that can import module: the one on PATH, else the system's (a python3 of a version
// manager, first on PATH, lacks the Debian packages); empty when there is none.
std::string python_with(const std::string& module);

}  // namespace panrbh::testing
