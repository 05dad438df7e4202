// Runs the real grouping stage (and, on request, the finishing stage) in a scratch run folder over
// the same input the reference model takes.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "grouping/reference_model.h"

namespace panrbh::testing {

struct StageOutput {
  std::string table;                                   // PG.tab.txt after the grouping stage
  std::string regrouped;                               // PG_30_50.txt, when the finishing stage ran
  std::map<std::pair<int, int>, std::string> pairing;  // pairing files present afterwards
  std::string console;                                 // everything the run printed
  std::vector<std::string> filter2;                    // names in filter2 afterwards
  std::vector<std::string> state;                      // names in .panrbh afterwards
  bool table_failed = false;                           // the table's writer marked it incomplete
};

// Writes in/<strain>.fasta and filter2/<Si>_<Sj>.out, runs the table header and grouping_stage,
// closes the table and, when regroup is set, runs regroupPG with the thresholds 30 and 50. prepare,
// when given, is called with the run folder once the input files are in place. read_block is the
// grouping's (0: its own).
StageOutput run_grouping_stage(const ModelInput& input, bool regroup = false,
                               const std::function<void(const std::string&)>& prepare = {},
                               size_t read_block = 0);

}  // namespace panrbh::testing
