// The homology search: one protein database per strain, then every strain's proteins searched
// against every other strain's database, handed to the executor as tool jobs of the outside
// BLAST+ tools.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "core/executor.h"

namespace panrbh {

class Console;
struct RunPlan;

// How the jobs of a stage went: needed, taken over from an earlier run (--resume), run to their
// tool's end (failed ones included), failed, and stopped by an interruption.
struct ToolJobCounts {
  size_t needed = 0;
  size_t reused = 0;
  size_t run = 0;
  size_t failed = 0;
  size_t stopped = 0;
};

// Hands the jobs to the executor, all but those an earlier run finished (with --resume), and
// counts how they end; a failed job prints one "Error: " line on standard output and what its
// tool said last on standard error. finished, when given, receives the output name of every job
// that is finished, reused ones included.
ToolJobCounts run_tool_jobs(const RunPlan& plan, Executor& executor, Console& console,
                            std::vector<ToolJob> jobs, std::set<std::string>* finished = nullptr);

// Builds one database per strain with makeblastdb (db/<strain>); returns when every build has
// ended. A failed build prints one "Error: " line.
ToolJobCounts database_stage(const RunPlan& plan, Executor& executor, Console& console);

// Runs blastp for every ordered pair (i, j), i != j, of strains, writing
// blastout/<strain i>.vs.<strain j>.out; returns when every search has ended. A failed search
// prints one "Error: " line.
ToolJobCounts search_stage(const RunPlan& plan, Executor& executor, Console& console);

// The argument vectors handed to the tools, with the tool's path first.
std::vector<std::string> makeblastdb_argv(const RunPlan& plan, size_t strain);
std::vector<std::string> blastp_argv(const RunPlan& plan, size_t query, size_t subject);
// blastp of the proteins of query_fasta against the database of subject, into out.
std::vector<std::string> blastp_argv(const RunPlan& plan, const std::string& query_fasta,
                                     size_t subject, const std::string& out);
// Where blastp's "-out" value stands in its argument vector.
inline constexpr size_t kBlastpOutArg = 6;

// The line of a search's record that ties it to the database of subject as it was built.
std::string subject_database_line(const RunPlan& plan, size_t subject);

}  // namespace panrbh
