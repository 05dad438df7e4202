// Test support for the Windows tests: a scratch folder, the folder of the test program (where
// arg_echo.exe lies), files read whole, and scoped changes of the environment and the current
// folder.
#pragma once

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

// Changes the current folder for the life of the object.
class ScopedCurrentDir {
 public:
  explicit ScopedCurrentDir(const fs::path& dir);
  ~ScopedCurrentDir();

 private:
  fs::path old_;
};

}  // namespace panrbh::wintest
