// The extra outputs written from the regrouped table for downstream tools: gene presence/absence
// matrices (CSV and Rtab), summary statistics, two SVG plots and the reference FASTA of one
// protein per group, all in the run folder.
#pragma once

#include <string>
#include <vector>

#include "core/layout.h"

namespace panrbh {

class Console;
struct RunPlan;

// Reads the regrouped table (its staged copy) and the strain files (each once) and writes the six
// files of kExtraOutputs into the staging folder, each whole or not at all; without a regrouped
// table nothing is written. Every failure prints a "writeExtrasErr: " line; the run goes on.
// Returns the names of the files written.
std::vector<std::string> write_extras(const RunPlan& plan, Console& console);

}  // namespace panrbh
