// A scratch setting for whole runs of the binary: an input folder, a run folder that already
// holds a user's file and an earlier run's table, and stand-in tools written as needed.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "support/scratch.h"

namespace panrbh::testing {

class TourRig {
 public:
  TourRig();
  std::string in() const { return dir_ / "in"; }
  std::string run() const { return dir_ / "run"; }
  std::string at(const std::string& name) const { return dir_ / name; }
  // Every "@" in text replaced by the scratch folder's path.
  std::string expand(std::string text) const;

  // Copies the strain files of tiny3 into the input folder, optionally under other names.
  void copy_tiny3(const std::vector<std::string>& names = {"BuchBp.fasta", "BuchCc.fasta",
                                                           "BuchSg.fasta"});
  // Writes an executable script into the scratch folder and returns its path.
  std::string tool(const std::string& name, const std::string& body) const;
  // A makeblastdb stand-in that only leaves an empty <out>.pin, so blastp_stub accepts it.
  std::string empty_makeblastdb() const;

 private:
  ScratchDir dir_;
};

// Every regular file and link under dir, by path relative to dir: its content, or "-> target".
std::map<std::string, std::string> snapshot(const std::string& dir);

// The lines of text, without their line feeds.
std::vector<std::string> lines_of(const std::string& text);

// Runs panrbh in cwd under 'ulimit -f blocks' (blocks of 512 bytes).
RunResult run_panrbh_limited(const std::vector<std::string>& args, const std::string& cwd,
                             int blocks);

}  // namespace panrbh::testing
