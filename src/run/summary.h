// The closing summary a run writes on standard error: what went in, what came out, where the
// time went and how the run ended.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/tool_batch.h"

namespace panrbh {

// Figures a stage has not reached are left out of the summary rather than shown as 0.
struct RunSummary {
  size_t strains = 0;
  bool proteins_counted = false;  // the length table was built
  size_t proteins = 0;            // protein records, with residues or without: rows they give
  bool searches_counted = false;  // the search stage began
  ToolJobCounts searches;         // the searches this run needed, and how they went
  // With --search mmseqs2 the searches above are MMseqs2's steps (createdb to convertalis),
  // which search each distinct sequence once; blastp's re-checks of borderline queries and the hit
  // tables made from both are counted apart.
  bool mmseqs = false;
  ToolJobCounts rechecks;
  size_t rechecked_queries = 0;  // of strain_queries, each a query against one strain
  size_t strain_queries = 0;
  size_t distinct_sequences = 0;  // of mmseqs_proteins, the proteins the MMseqs2 stage read
  size_t mmseqs_proteins = 0;
  ToolJobCounts hit_tables;     // run: written; failed: not written
  bool pairs_counted = false;   // the pairing stage ran
  size_t best_hits = 0;         // lines of this run's best-hit files, as the pairing read them
  size_t reciprocal_pairs = 0;  // pair lines the pairing wrote
  size_t pairs_missing = 0;     // strain pairs without best hits of this run in both directions
  std::map<std::string, int64_t> table_rows;      // rows of PG.tab.txt per strain count
  std::map<std::string, int64_t> regrouped_rows;  // rows of the regrouped table per strain count
  struct StageTime {
    std::string name;
    double wall = 0;       // seconds
    double tools_cpu = 0;  // CPU seconds of the outside tools that ended in the stage
    double own_cpu = 0;    // CPU seconds of panrbh itself
  };
  std::vector<StageTime> stage_seconds;
  int cores = 1;
  // The tools ran as tasks of a Slurm cluster: what ended here were only Slurm's commands.
  bool tools_on_cluster = false;
  std::string ended;  // "complete", "ended early", "interrupted by SIGINT", ...
  int exit_status = 0;
  bool tables_written = false;     // PG.tab.txt was put in place
  bool regrouped_written = false;  // and the regrouped table
  std::string core_tree;           // how --core-tree went; empty without it
};

std::string render_summary(const RunSummary& s);

struct RunPlan;

// Counts the rows of both tables once they are written.
void fill_table_counts(RunSummary& summary, const RunPlan& plan);

}  // namespace panrbh
