/*
 * Builds the scratch folders, input files and shell-script tools that a test run of the binary
 * needs, and reads back what the run left. A snapshot taken before the run and one taken after can
 * be compared as maps. The last function starts the binary under a file-size limit.
 */
#include "cli/tour_rig.h"

#include <filesystem>
#include <sstream>

namespace panrbh::testing {

namespace fs = std::filesystem;

TourRig::TourRig() {
  make_dir(in());
  make_dir(run());
}

std::string TourRig::expand(std::string text) const {
  for (size_t at = 0; (at = text.find('@', at)) != std::string::npos;) {
    text.replace(at, 1, dir_.path());
    // Steps past the inserted path, so an "@" within it is not expanded again and the loop ends.
    at += dir_.path().size();
  }
  return text;
}

void TourRig::copy_tiny3(const std::vector<std::string>& names) {
  const std::string from = std::string(PANRBH_FIXTURES) + "/tiny3/fasta/";
  const char* originals[] = {"BuchBp.fasta", "BuchCc.fasta", "BuchSg.fasta"};
  // Names pair with the originals by position: one name copies only BuchBp.fasta, under that name.
  for (size_t i = 0; i < names.size() && i < 3; ++i) {
    write_file(in() + "/" + names[i], read_file(from + originals[i]));
  }
}

std::string TourRig::tool(const std::string& name, const std::string& body) const {
  std::string path = dir_ / name;
  write_script(path, "#!/bin/sh\n" + body);
  return path;
}

std::string TourRig::empty_makeblastdb() const {
  return tool("mk",
              "while [ $# -gt 0 ]; do [ \"$1\" = -out ] && out=$2; shift; done\n"
              ": > \"$out.pin\"\n");
}

std::map<std::string, std::string> snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  // With the error code, a missing dir gives an empty map instead of an exception.
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    std::string rel = fs::relative(it->path(), dir).string();
    // Tested first because is_regular_file follows links and would record the target's content.
    if (it->is_symlink()) {
      files[rel] = "-> " + fs::read_symlink(it->path()).string();
    } else if (it->is_regular_file()) {
      files[rel] = read_file(it->path().string());
    }
  }
  return files;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

RunResult run_panrbh_limited(const std::vector<std::string>& args, const std::string& cwd,
                             int blocks) {
  // The second "sh" becomes $0, so "$@" starts at the binary; exec keeps the limit and passes on
  // the binary's own exit status.
  std::vector<std::string> argv{"sh", "-c", "ulimit -f " + std::to_string(blocks) + "; exec \"$@\"",
                                "sh", PANRBH_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_program(argv, cwd);
}

}  // namespace panrbh::testing
