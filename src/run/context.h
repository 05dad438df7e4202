// The run-wide state, passed explicitly to every stage.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "grouping/pg_table.h"
#include "run/cli.h"
#include "run/summary.h"

namespace panrbh {

class Console;
class JobPool;
namespace platform {
class ProcessRunner;
}

struct RunContext {
  RunContext(const Args& a, Console& c, JobPool& p, platform::ProcessRunner& r)
      : args(a), console(c), pool(p), runner(r) {}

  const Args& args;
  Console& console;
  JobPool& pool;
  platform::ProcessRunner& runner;

  // Entries of the input folder in ascending byte order; strain index i is entry i.
  std::vector<std::string> files;
  // Strain names, in the order of files: entry i of both and column i of the tables are one strain.
  std::vector<std::string> PGfirstline;
  // Protein ID to residue count, complete before the best-hit jobs start; they only read it.
  std::unordered_map<std::string, int64_t> lenmaps;
  // Proteins placed in a gene group.
  std::unordered_set<std::string> seqdeletemaps;
  // The open pan-genome table.
  TableFile PGfile;
  // The first interrupting signal (SIGINT, SIGTERM), or 0; jobs check it before they start.
  std::atomic<int> interrupted{0};
  // Figures for the closing summary.
  RunSummary summary;
  // Running number of the rows of the current size.
  int64_t UID = 0;
};

}  // namespace panrbh
