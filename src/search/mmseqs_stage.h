// The search with MMseqs2 (--search mmseqs2): one search of every strain's proteins against all
// of them, split into the hit tables blastp would write (blastout/<A>.vs.<B>.out), then blastp
// again for the queries whose best hit lies near the thresholds, whose lines it replaces. Needs
// the databases of the database stage for that re-check.
//
// Every tool runs as a tool job of the executor, so an interruption stops it and a finished one
// is kept with its record under .panrbh/ for --resume: the MMseqs2 database of all proteins,
// the search's result, its hits in text (each tied to the step before), each re-check, and each
// hit table.
#pragma once

#include <functional>
#include <string>

#include "search/search_stages.h"

namespace panrbh {

class Console;
class Executor;
struct RunPlan;

// Where the MMseqs2 stage keeps its work: .panrbh/mmseqs
std::string mmseqs_work_dir();

struct MmseqsCounts {
  ToolJobCounts steps;     // createdb, search, convertalis
  ToolJobCounts rechecks;  // blastp of the borderline queries of a strain against another
  ToolJobCounts tables;    // hit tables: needed, reused, written (run), not written (failed)
  // Queries searched again with blastp against a strain, of all queries against a strain.
  size_t rechecked_queries = 0;
  size_t strain_queries = 0;
};

// Called as the stage enters each of its steps ("MMseqs2 search", "blastp re-checks", ...).
using StepReport = std::function<void(const std::string& step)>;

MmseqsCounts mmseqs_search_stage(const RunPlan& plan, Executor& executor, Console& console,
                                 const StepReport& step);

// The warning for proteins longer than MMseqs2 searches whole (empty when there are none).
struct ProteinSet;
std::string long_protein_warning(const ProteinSet& set, const RunPlan& plan);

}  // namespace panrbh
