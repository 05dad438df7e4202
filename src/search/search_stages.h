// The homology search: one protein database per strain, then every strain's proteins searched
// against every other strain's database, through the job pool and the outside BLAST+ tools.
#pragma once

#include <string>
#include <vector>

namespace panrbh {

struct RunContext;

// Fills ctx.PGfirstline from ctx.files and builds one database per entry with makeblastdb
// (db/<strain>); returns when every build has ended. A failed build prints one "Error: " line.
void database_stage(RunContext& ctx);

// Runs blastp for every ordered pair (i, j), i != j, of strains, writing
// blastout/<strain i>.vs.<strain j>.out; returns when every search has ended. A failed search
// prints one "Error: " line.
void search_stage(RunContext& ctx);

// The argument vectors handed to the tools, with the tool's path first.
std::vector<std::string> makeblastdb_argv(const RunContext& ctx, size_t entry);
std::vector<std::string> blastp_argv(const RunContext& ctx, size_t query, size_t subject);

}  // namespace panrbh
