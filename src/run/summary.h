// The closing summary a run writes on standard error: what went in, what came out, where the
// time went and how the run ended.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace panrbh {

// Figures a stage has not reached are left out of the summary rather than shown as 0.
struct RunSummary {
  size_t strains = 0;
  bool proteins_counted = false;  // the length table was built
  size_t proteins = 0;
  bool searches_counted = false;  // the search stage began
  size_t searches = 0;            // searches this run needed
  size_t searches_reused = 0;     // of those, taken over from an earlier run (--resume)
  // Counted as the tools end: run to their end (failed ones included), failed, and stopped by
  // an interruption.
  size_t searches_run = 0;
  size_t searches_failed = 0;
  size_t searches_stopped = 0;
  // With --search mmseqs2 the searches above are MMseqs2's steps (createdb, search,
  // convertalis); blastp's re-checks of borderline queries and the hit tables made from both
  // are counted apart.
  bool mmseqs = false;
  struct Tally {
    size_t needed = 0;
    size_t reused = 0;
    size_t run = 0;  // hit tables: written
    size_t failed = 0;
    size_t stopped = 0;
  };
  Tally rechecks;
  size_t rechecked_queries = 0;  // of strain_queries, each a query against one strain
  size_t strain_queries = 0;
  Tally hit_tables;
  bool pairs_counted = false;   // the pairing stage ran
  size_t best_hits = 0;         // lines of this run's best-hit files, as the pairing read them
  size_t reciprocal_pairs = 0;  // pair lines the pairing wrote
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

// Rows of a table per count part of their label (the text before the first "CG"); the header is
// not counted. A table that cannot be read gives an empty map.
std::map<std::string, int64_t> rows_per_count(const std::string& path);
std::string render_summary(const RunSummary& s);

struct RunPlan;

// Counts the rows of both tables once they are written.
void fill_table_counts(RunSummary& summary, const RunPlan& plan);

}  // namespace panrbh
