// The homology search: one protein database per strain, then every strain's proteins searched
// against every other strain's database, handed to the executor as tool jobs of the outside
// BLAST+ tools.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace panrbh {

class Console;
class Executor;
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

}  // namespace panrbh
