// Runs write_extras in a scratch run folder on a hand-made regrouped table and strain files.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "support/run_rig.h"

namespace panrbh::testing {

struct ExtrasRun {
  RunRig rig;
  // Where the regrouped table stands and the extras are written: the run's staging folder.
  std::string run() const { return rig.run_dir() + "/.panrbh/tables"; }
  std::string in() const { return rig.input_dir(); }
  // What write_extras printed on standard output and standard error.
  std::string out;
  std::string err;
};

// Writes the strain files (name, content) into in/ and the table text as PG_50_70.txt in run()
// (unless table is null), then calls write_extras on every strain file of in/.
void run_extras(ExtrasRun& r, const std::vector<std::pair<std::string, std::string>>& fasta,
                const char* table);

// Reads a delimited file with Python's csv module and returns its rows, fields joined by '|'
// and rows ended by '\n' (the test texts hold no '|').
std::string python_csv_rows(const std::string& path, char delimiter);

}  // namespace panrbh::testing
