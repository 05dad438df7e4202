// The last of the extra outputs: the presence/absence matrix beside the core-genome tree and the
// run's page, made from the staged outputs once every other one is made.
#pragma once

#include <string>
#include <vector>

namespace panrbh {

class Console;
struct RunPlan;
struct RunSummary;

// Writes pangenome_matrix.svg and report.html into the staging folder, each whole or not at all,
// from the staged regrouped table, figures and tree (made: the names of the outputs made so far,
// all staged). Every failure prints a "writeExtrasErr: " line. Returns the names of the files
// written.
std::vector<std::string> write_report(const RunPlan& plan, Console& console,
                                      const RunSummary& summary,
                                      const std::vector<std::string>& made);

}  // namespace panrbh
