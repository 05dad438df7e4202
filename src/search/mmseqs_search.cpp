/*
 * Drives MMseqs2 through a fixed chain of batches that turns the protein set into text files of
 * hits, one per chunk. The run builds the database of all proteins, cuts the query and subject
 * databases out of it, then takes each chunk through prefilter, self hits, candidates, alignment
 * and convertalis. Every batch passes through one helper that prepares folders and input files,
 * runs the jobs and notes their outputs. A batch that does not finish ends the chain, since later
 * ones read its outputs.
 */
#include "search/mmseqs_search.h"

#include <utility>

#include "core/console.h"
#include "core/finished_outputs.h"
#include "core/messages.h"
#include "core/run_plan.h"
#include "platform/fs.h"
#include "search/distinct_sequences.h"
#include "search/mmseqs_hits.h"
#include "search/mmseqs_steps.h"

namespace panrbh {

namespace {

constexpr JobStage kMmseqsJobs{"mmseqs", "panrbh-mmseqs"};

}  // namespace

// Everything but on_failed is kept by reference, so the plan, executor, console, step report and
// counts must outlive this object.
MmseqsSearch::MmseqsSearch(const RunPlan& plan, Executor& executor, Console& console,
                           const StepReport& step, ToolJobCounts& steps,
                           std::function<void()> on_failed)
    : plan_(plan),
      executor_(executor),
      console_(console),
      step_(step),
      steps_(steps),
      on_failed_(std::move(on_failed)) {}

std::function<platform::Status(const std::string& path)> MmseqsSearch::text_input(
    std::string text) {
  // The closure owns the text, because run_batch() calls it after the caller's string is gone.
  return [text = std::move(text)](const std::string& path) {
    return platform::replace_file(path, text);
  };
}

// Must agree with the batches run() makes: three chunks need 2 + 6 * 3 = 20 jobs.
size_t MmseqsSearch::jobs_needed(const RunPlan& plan, size_t sequences) {
  // createdb and the subjects once; per chunk the queries, prefilter, selves, candidates, align
  // and convertalis.
  return 2 + 6 * query_chunks(plan, sequences);
}

bool MmseqsSearch::run_batch(std::vector<Step> steps, const std::string& title) {
  ToolBatch batch(kMmseqsJobs, console_, plan_.options.resume);
  std::vector<std::string> inputs;
  for (Step& s : steps) {
    // Noted before the job runs, and also when it is taken over, so that discard_all() reaches
    // reused, failed and stopped outputs alike.
    outputs_.push_back(s.job.output);
    // With resume, a finished output is left alone: emptying its folder would destroy what the
    // batch is about to reuse.
    if (!(plan_.options.resume && is_finished(s.job.output))) {
      if (!s.folder.empty()) {
        // What an earlier run left would mix with the new one's files.
        platform::remove_flat_dir(mmseqs_work(s.folder));
        if (platform::Status st = platform::make_dirs(mmseqs_work(s.folder)); !st.ok()) {
          console_.fail(kTagError, st);
        }
      }
      if (!s.input.empty()) {
        if (platform::Status st = s.write_input(mmseqs_work(s.input)); !st.ok()) {
          console_.fail(kTagError, st);
        }
      }
    }
    if (!s.input.empty()) inputs.push_back(mmseqs_work(s.input));
    batch.add(std::move(s.job));
  }
  step_(title);
  const ToolJobCounts& c = batch.run(executor_);
  for (const std::string& input : inputs) static_cast<void>(platform::remove_file(input));
  steps_.reused += c.reused;
  steps_.run += c.run;
  steps_.failed += c.failed;
  steps_.stopped += c.stopped;
  // Stopped jobs skip this callback, with which the stage drops its hit tables, but they still
  // make the check below return false.
  if (c.failed > 0) on_failed_();
  // Jobs were added in order, so k is also the batch's index; the jobs themselves have been moved
  // out of steps by now.
  for (size_t k = 0; k < steps.size(); ++k) {
    if (!batch.finished(k)) return false;
  }
  return true;
}

std::optional<SearchHits> MmseqsSearch::run(const ProteinSet& set,
                                            const DistinctSequences& distinct) {
  const auto count = static_cast<uint32_t>(distinct.count());
  const size_t chunks = query_chunks(plan_, count);
  // Chunk k covers the sequences from first(k) up to, but not including, first(k + 1). Ten
  // sequences in three chunks give the bounds 0, 3, 6 and 10, so the chunks neither overlap nor
  // leave a gap.
  auto first = [&](size_t k) { return static_cast<uint32_t>(count * k / chunks); };

  std::vector<Step> batch;
  // Every protein's sequence: written as it is made, never held whole.
  batch.push_back({createdb_job(plan_), "proteins", "all.fasta",
                   [&](const std::string& path) { return write_numbered_fasta(set, path); }});
  // Copied before the batch is moved into run_batch(); the subset, align and convertalis jobs all
  // take it.
  const ToolOutput proteins = batch.back().job.output;
  if (!run_batch(std::move(batch), "MMseqs2 createdb")) return std::nullopt;

  std::vector<ToolOutput> queries;
  batch.clear();
  for (size_t k = 0; k < chunks; ++k) {
    const std::string name = "queries" + chunk_name(k, chunks);
    std::string keys = query_keys(distinct, first(k), first(k + 1));
    ToolJob job = subset_job(plan_, proteins, name, keys, "MMseqs2 distinct sequences");
    queries.push_back(job.output);
    batch.push_back({std::move(job), name, name + ".txt", text_input(std::move(keys))});
  }
  if (!run_batch(std::move(batch), "MMseqs2 distinct sequences")) return std::nullopt;

  const std::string subject_list = subject_keys(distinct);
  batch.clear();
  batch.push_back(
      {subset_job(plan_, proteins, "subjects", subject_list, "MMseqs2 subject sequences"),
       "subjects", "subjects.txt", text_input(subject_list)});
  const ToolOutput subjects = batch.back().job.output;
  if (!run_batch(std::move(batch), "MMseqs2 subject sequences")) return std::nullopt;

  // Each later step: one job per chunk, made from the chunk's outputs of the steps before.
  using Make = std::function<Step(size_t k, const std::string& chunk)>;
  // Entry k of the result belongs to chunk k, which lets the next step pair outputs by index. An
  // unfinished batch gives an empty list, the callers' sign to stop.
  auto chunked = [&](const std::string& title, const Make& make) {
    std::vector<ToolOutput> made;
    std::vector<Step> steps;
    for (size_t k = 0; k < chunks; ++k) {
      steps.push_back(make(k, chunk_name(k, chunks)));
      made.push_back(steps.back().job.output);
    }
    if (!run_batch(std::move(steps), title)) made.clear();
    return made;
  };
  const std::vector<ToolOutput> prefiltered =
      chunked("MMseqs2 prefilter", [&](size_t k, const std::string& chunk) {
        return Step{prefilter_job(plan_, queries[k], subjects, chunk), "prefilter" + chunk, {}, {}};
      });
  if (prefiltered.empty()) return std::nullopt;
  const std::vector<ToolOutput> selves =
      chunked("MMseqs2 hits on themselves", [&](size_t k, const std::string& chunk) {
        std::string entries = self_entries(distinct, first(k), first(k + 1));
        ToolJob job = selves_job(plan_, entries, chunk);
        return Step{std::move(job), "selves" + chunk, "selves" + chunk + ".txt",
                    text_input(std::move(entries))};
      });
  if (selves.empty()) return std::nullopt;
  const std::vector<ToolOutput> candidates =
      chunked("MMseqs2 candidates", [&](size_t k, const std::string& chunk) {
        return Step{candidates_job(plan_, queries[k], prefiltered[k], selves[k], chunk),
                    "candidates" + chunk,
                    {},
                    {}};
      });
  if (candidates.empty()) return std::nullopt;
  const double evalue = search_evalue(set, kMaxEvalue);
  const std::vector<ToolOutput> results = chunked("MMseqs2 align", [&](size_t k,
                                                                       const std::string& chunk) {
    return Step{align_job(plan_, proteins, candidates[k], evalue, chunk), "result" + chunk, {}, {}};
  });
  if (results.empty()) return std::nullopt;
  const std::vector<ToolOutput> hits =
      chunked("MMseqs2 convertalis", [&](size_t k, const std::string& chunk) {
        return Step{convertalis_job(plan_, proteins, results[k], chunk), {}, {}, {}};
      });
  if (hits.empty()) return std::nullopt;

  SearchHits out;
  for (const ToolOutput& h : hits) {
    out.files.push_back(h.final_path);
    // Joins the lines of all chunks in order; the stage puts them into each hit table's record, so
    // a table is reused only for the same hits.
    out.record_line += database_line(h);
  }
  return out;
}

void MmseqsSearch::discard_all() {
  for (const ToolOutput& out : outputs_) discard(out, true);
}

}  // namespace panrbh
