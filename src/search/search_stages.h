// The homology search: one protein database per strain, then every strain's proteins searched
// against every other strain's database, handed to the executor as tool jobs of the outside
// BLAST+ tools.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/executor.h"
#include "core/pairs_made.h"
#include "core/tool_batch.h"

namespace panrbh {

class Console;
class PairStore;
struct RunPlan;

// "database db/<strain> was not built in this run, so the search was not run": the error of a
// search that cannot run.
std::string database_missing(const RunPlan& plan, size_t strain);

struct DatabaseStage {
  ToolJobCounts counts;
  std::vector<bool> built;  // per strain: its database is this run's (built, or reused)
};

// Builds one database per strain with makeblastdb (db/<strain>); returns when every build has
// ended. A failed build prints one "Error: " line.
DatabaseStage database_stage(const RunPlan& plan, Executor& executor, Console& console);

struct SearchStage {
  ToolJobCounts counts;
  PairsMade tables;  // the hit tables this run made or reused, which the filter may read
};

// Runs blastp for every ordered pair (i, j), i != j, of strains, writing
// blastout/<strain i>.vs.<strain j>.out; returns when every search has ended. A failed search
// prints one "Error: " line. A search against a database not built in this run (databases_built,
// per strain) is not run and counts as failed. With a packed store, each search still leaves its
// hit table in blastout/ with its record; as soon as every search of a query strain has ended,
// they go into the strain's pack (with the tables --resume took over from it) and leave
// blastout/, so the folder holds only the tables of the strains being searched.
SearchStage search_stage(const RunPlan& plan, Executor& executor, Console& console,
                         const std::vector<bool>& databases_built, PairStore* store = nullptr);

// The tool jobs' argument vectors, with the tool's path first and the positions of the output
// and the linked input noted; the caller sets the job's output.
ToolJob makeblastdb_job(const RunPlan& plan, size_t strain);
ToolJob blastp_job(const RunPlan& plan, size_t query, size_t subject);
// blastp of the proteins of query_fasta against the database of subject, into out.
ToolJob blastp_job(const RunPlan& plan, const std::string& query_fasta, size_t subject,
                   const std::string& out);

// The line of a search's record that ties it to the database of subject as it was built.
std::string subject_database_line(const RunPlan& plan, size_t subject);

}  // namespace panrbh
