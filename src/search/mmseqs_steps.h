// The MMseqs2 steps of the fast search as tool jobs, each with the record that ties its output to
// what it was made from (see distinct_sequences.h for the choice of proteins):
//   createdb     all.fasta (every protein with a sequence, ">N")  -> proteins/all
//   createsubdb  the query protein of each distinct sequence      -> queries/queries
//   createsubdb  the subject protein of each distinct sequence    -> subjects/subjects
//   prefilter    queries against subjects                         -> prefilter/prefilter
//   tsv2db       each query protein on itself                     -> selves/selves
//   mergedbs     the prefilter's and the selves' entries          -> candidates/candidates
//   align        the candidates, over the database of all proteins -> result/result
//   convertalis  the alignments as text                           -> hits.tsv
// The alignment step is given the database of all proteins as query and subject, as a search of
// all proteins against all is: its e-values grow with the database's residues, and it keeps a
// protein's hit on itself whatever its e-value, so both are what that search gives. It aligns
// only the pairs of the candidates.
#pragma once

#include <string>

#include "core/executor.h"
#include "core/finished_outputs.h"

namespace panrbh {

struct RunPlan;
struct ProteinSet;

// Where the MMseqs2 stage keeps its work: .panrbh/mmseqs
std::string mmseqs_work_dir();
// A path in it.
std::string mmseqs_work(const std::string& name);

// The group of the MMseqs2 steps' records under .panrbh/done/.
inline constexpr const char* kMmseqsGroup = "mmseqs";

// blastp's cut-off, which the hit tables keep.
inline constexpr double kMaxEvalue = 1e-3;

// At most this many distinct sequences per query pass the prefilter: every strain's copies of a
// protein family, with room to spare. Each stands for all proteins that carry it, so a query
// keeps at least the proteins that the same cap on proteins would keep.
size_t prefilter_max_seqs(const RunPlan& plan);

ToolJob createdb_job(const RunPlan& plan);
// The database of the proteins whose MMseqs2 keys keys lists (one a line), in folder name.
ToolJob subset_job(const RunPlan& plan, const ToolOutput& proteins, const std::string& name,
                   const std::string& keys, const std::string& title);
// The steps from the prefilter on work on one chunk of the queries (see query_chunks), whose
// outputs' names end in chunk: "" when the queries are one chunk, else "." and its number.
ToolJob prefilter_job(const RunPlan& plan, const ToolOutput& queries, const ToolOutput& subjects,
                      const std::string& chunk = {});
// The prefilter entries of entries (self_entries) as a database.
ToolJob selves_job(const RunPlan& plan, const std::string& entries, const std::string& chunk = {});
ToolJob candidates_job(const RunPlan& plan, const ToolOutput& queries, const ToolOutput& prefilter,
                       const ToolOutput& selves, const std::string& chunk = {});
// evalue: the cut-off MMseqs2 applies, for the database of all proteins (search_evalue).
ToolJob align_job(const RunPlan& plan, const ToolOutput& proteins, const ToolOutput& candidates,
                  double evalue, const std::string& chunk = {});
ToolJob convertalis_job(const RunPlan& plan, const ToolOutput& proteins, const ToolOutput& result,
                        const std::string& chunk = {});

// Into how many chunks the queries (distinct sequences) are cut, each searched by a job of its
// own against the one database of subjects: one where the search runs here (MMseqs2 spreads one
// search over the cores itself), several on a cluster, so that the nodes share the search.
size_t query_chunks(const RunPlan& plan, size_t sequences);
// The name ending of chunk k of chunks.
std::string chunk_name(size_t k, size_t chunks);

// The file of a step's own input beside its output: .panrbh/mmseqs/<name>.txt
std::string step_input(const std::string& name);

}  // namespace panrbh
