#include "support/example_run.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "core/sha256.h"

namespace panrbh::testing {

namespace fs = std::filesystem;

namespace {

const std::string kExample = std::string(PANRBH_EXAMPLES) + "/buchnera4";
const std::string kHome = PANRBH_EXAMPLE_RUN;

// The program found on PATH under name, or "" when there is none.
std::string on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const fs::path candidate = fs::path(dir.empty() ? "." : dir) / name;
    std::error_code ec;
    if (fs::is_regular_file(candidate, ec)) return fs::canonical(candidate, ec).string();
  }
  return {};
}

// Path, size and modification time of a file, or that it is missing.
std::string stamp(const std::string& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec) return path + " missing\n";
  const auto time = fs::last_write_time(path, ec).time_since_epoch().count();
  return path + " " + std::to_string(size) + " " + std::to_string(time) + "\n";
}

// What the run is made from: the arguments, the program, the tools and the example's content.
std::string key() {
  Sha256 sha;
  for (const std::string& a : example_run_args()) sha.update(a + "\n");
  sha.update(stamp(PANRBH_BIN));
  for (const char* tool : {"makeblastdb", "blastp"}) sha.update(stamp(on_path(tool)));
  for (const std::string& name : list(kExample)) {
    sha.update(name + "\n");
    sha.update(read_file(kExample + "/" + name));
  }
  return sha.hex();
}

ExampleRun stored() {
  ExampleRun run;
  run.dir = kHome + "/run";
  run.result.status = std::stoi(read_file(kHome + "/status"));
  run.result.out = read_file(kHome + "/out.txt");
  run.result.err = read_file(kHome + "/err.txt");
  return run;
}

}  // namespace

std::vector<std::string> example_run_args() {
  return {kExample, "makeblastdb", "blastp", "50", "70", "--quiet"};
}

ExampleRun example_run() {
  const std::string want = key();
  if (exists(kHome + "/key") && read_file(kHome + "/key") == want) return stored();

  // Made beside, then put in place whole, so that a run cut short never looks finished. Only a
  // run that succeeded gets its key: one that failed is made again next time.
  const std::string part = kHome + ".part." + std::to_string(getpid());
  fs::remove_all(part);
  make_dir(part + "/run");
  const RunResult r = run_panrbh(example_run_args(), part + "/run");
  write_file(part + "/status", std::to_string(r.status));
  write_file(part + "/out.txt", r.out);
  write_file(part + "/err.txt", r.err);
  if (r.status == 0) write_file(part + "/key", want);
  fs::remove_all(kHome);
  std::error_code ec;
  fs::rename(part, kHome, ec);
  // Another process that made it at the same time (outside CTest) put its own in place.
  if (ec) fs::remove_all(part);
  return stored();
}

void copy_example_run(const ExampleRun& run, const std::string& to) {
  fs::copy(run.dir, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  // Each file keeps its time, as a resumed run judges its records by them: a copy with new
  // times would be searched again.
  for (const auto& entry : fs::recursive_directory_iterator(run.dir)) {
    if (!entry.is_regular_file() || entry.is_symlink()) continue;
    fs::last_write_time(fs::path(to) / fs::relative(entry.path(), run.dir),
                        entry.last_write_time());
  }
}

}  // namespace panrbh::testing
