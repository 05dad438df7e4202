// The MMseqs2 steps of the fast search (mmseqs_steps.h) run through the executor, batch by batch:
// the database of all proteins and that of the subjects once, the queries in chunks (one where
// the search runs here, several on a cluster, see query_chunks), each chunk's steps from its
// query database to its hits in text a job of each batch. Each step that an earlier run finished
// is taken over with --resume.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/executor.h"
#include "core/tool_batch.h"
#include "platform/status.h"
#include "search/mmseqs_stage.h"

namespace panrbh {

class Console;
struct DistinctSequences;
struct ProteinSet;
struct RunPlan;

// The hits of the search: convertalis's files, one per chunk, and the record line that ties
// what is made from them to them.
struct SearchHits {
  std::vector<std::string> files;
  std::string record_line;
};

class MmseqsSearch {
 public:
  // steps: the counts of the steps' jobs; on_failed: called when a step fails.
  MmseqsSearch(const RunPlan& plan, Executor& executor, Console& console, const StepReport& step,
               ToolJobCounts& steps, std::function<void()> on_failed);

  // The jobs the search needs for this many distinct sequences.
  static size_t jobs_needed(const RunPlan& plan, size_t sequences);
  // Runs the steps; nothing when one failed or was stopped.
  std::optional<SearchHits> run(const ProteinSet& set, const DistinctSequences& distinct);
  // Removes every output of the steps with its record, so that a rerun makes each again.
  void discard_all();

 private:
  struct Step {
    ToolJob job;
    // Unless the job's output is taken over: the folder its output goes to (under the work
    // folder; none for a file), emptied first, and the file of its own input (under the work
    // folder), written by write_input (given its path) before and removed after the step.
    std::string folder;
    std::string input;
    std::function<platform::Status(const std::string& path)> write_input;
  };
  // A step's input that is a short text, written whole.
  static std::function<platform::Status(const std::string& path)> text_input(std::string text);
  // Runs one batch; true when every output is finished (or taken over).
  bool run_batch(std::vector<Step> steps, const std::string& title);

  const RunPlan& plan_;
  Executor& executor_;
  Console& console_;
  const StepReport& step_;
  ToolJobCounts& steps_;
  std::function<void()> on_failed_;
  std::vector<ToolOutput> outputs_;  // of every step so far
};

}  // namespace panrbh
