// Test support for the Windows tests: a scratch folder, the folder of the test program (where
// arg_echo.exe lies), files read whole, and scoped changes of the environment and the current
// folder.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

namespace panrbh::wintest {

namespace fs = std::filesystem;

bool under_wine();

// The folder of the running .exe.
fs::path own_folder();

std::string utf8_path(const fs::path& p);
fs::path from_utf8(const std::string& text);

// A fresh folder per test under the temporary folder, removed with its content at the end.
class Scratch {
 public:
  Scratch();
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// arg_echo.exe copied to "<scratch>\<folder>\arg echo.exe"; returns its path in UTF-8.
std::string install_echo(const Scratch& scratch, const std::string& folder);

std::string read_file(const fs::path& file);
// Names in a folder, sorted, in UTF-8.
std::vector<std::string> names_in(const fs::path& dir);

// Waits until file exists, for at most a minute (a guard against a hang, not a timing check).
bool wait_for_file(const fs::path& file);

// Sets an environment variable for the life of the object (the tools inherit it).
class ScopedVariable {
 public:
  ScopedVariable(const std::wstring& name, const std::wstring& value);
  ~ScopedVariable();

 private:
  std::wstring name_;
};

// A program started with its arguments (joined by the standard quoting), in a folder, with its
// standard input on the null device and its standard output and error in files (or on the null
// device when none is given). Ended when the object goes, if it still runs.
class Program {
 public:
  struct Options {
    fs::path exe;
    std::vector<std::string> args;  // UTF-8, after argv[0]
    fs::path cwd;
    fs::path out;
    fs::path err;
    DWORD flags = 0;  // CreateProcessW's creation flags, e.g. CREATE_NEW_CONSOLE
  };
  explicit Program(const Options& options);
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Empty when the program started, else why not.
  const std::string& start_error() const { return start_error_; }
  DWORD pid() const { return pid_; }
  // Waits for the end, for at most five minutes (a guard against a hang, not a timing check);
  // the exit status, or STILL_ACTIVE when the program did not end.
  DWORD wait();
  void kill();

 private:
  HANDLE process_ = nullptr;
  DWORD pid_ = 0;
  std::string start_error_;
};

// The process ids of the stand-in tools that hang: the names "<id>.pid" in dir.
std::vector<DWORD> hanging_tools(const fs::path& dir);
// Waits until count tools hang in dir, for at most two minutes; their process ids.
std::vector<DWORD> wait_for_hanging_tools(const fs::path& dir, size_t count);
// Whether the process has ended within a minute (or was gone already).
bool process_ends(DWORD pid);

// Changes the current folder for the life of the object.
class ScopedCurrentDir {
 public:
  explicit ScopedCurrentDir(const fs::path& dir);
  ~ScopedCurrentDir();

 private:
  fs::path old_;
};

}  // namespace panrbh::wintest
