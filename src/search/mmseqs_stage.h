// The search with MMseqs2 (--search mmseqs2): one search of the distinct protein sequences of
// every strain against each other (see distinct_sequences.h and mmseqs_steps.h), expanded to
// the proteins that carry them and split into the hit tables blastp would write
// (blastout/<A>.vs.<B>.out), then blastp again for the queries whose best hit lies near the
// thresholds, whose lines it replaces. Needs the databases of the database stage for that re-check.
//
// Every tool runs as a tool job of the executor, so an interruption stops it and a finished one
// is kept with its record under .panrbh/ for --resume: the MMseqs2 databases of all proteins and
// of the distinct sequences, the prefilter's and the alignment's results, the hits in text (each
// tied to the steps before), each re-check, and each hit table.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "search/search_stages.h"

namespace panrbh {

class Console;
class Executor;
class PairStore;
struct RunPlan;

struct MmseqsCounts {
  ToolJobCounts steps;     // the eight of mmseqs_steps.h
  ToolJobCounts rechecks;  // blastp of the borderline queries of a strain against another
  ToolJobCounts tables;    // hit tables: needed, reused, written (run), not written (failed)
  // Queries searched again with blastp against a strain, of all queries against a strain.
  size_t rechecked_queries = 0;
  size_t strain_queries = 0;
  // The proteins of the run, and the distinct sequences among them, each searched once.
  size_t proteins = 0;
  size_t distinct_sequences = 0;
  PairsMade made;  // the hit tables this run made or reused, which the filter may read
};

// Called as the stage enters each of its steps ("MMseqs2 search", "blastp re-checks", ...).
using StepReport = std::function<void(const std::string& step)>;

// databases_built: per strain, whether its BLAST+ database is this run's; no re-check searches
// another. With a packed store, the hit tables go into the query strains' packs, one pack per
// strain as its row of tables is written.
MmseqsCounts mmseqs_search_stage(const RunPlan& plan, Executor& executor, Console& console,
                                 const std::vector<bool>& databases_built, const StepReport& step,
                                 PairStore* store = nullptr);

}  // namespace panrbh
