#include "search/search_stages.h"

#include <atomic>
#include <functional>
#include <memory>
#include <utility>

#include "core/console.h"
#include "core/executor.h"
#include "core/layout.h"
#include "core/messages.h"
#include "core/pair_store.h"
#include "core/run_plan.h"
#include "platform/fs.h"

namespace panrbh {

namespace {

constexpr JobStage kDatabaseJobs{"databases", "panrbh-db"};
constexpr JobStage kSearchJobs{"searches", "panrbh-search"};

void report_state_dirs(Console& console, const platform::Status& st) {
  if (!st.ok()) console.fail(kTagError, st);
}

// The position of search (a, b), a != b, among the n(n - 1) in the order of (a, b), and back.
size_t search_position(size_t n, size_t a, size_t b) {
  return a * (n - 1) + (b < a ? b : b - 1);
}
size_t query_of(size_t n, size_t at) {
  return at / (n - 1);
}
size_t subject_of(size_t n, size_t at) {
  const size_t a = at / (n - 1), b = at % (n - 1);
  return b < a ? b : b + 1;
}

// The hit tables of query strain a go into its pack: those its searches left in blastout/ this
// run or an interrupted one, and those taken over from the pack. Those left in blastout/ leave it
// once the pack is in place. search(at) makes the search at position at.
void pack_query_strain(PairStore& store, Console& console, const ToolBatch& batch,
                       const std::function<ToolJob(size_t)>& search, size_t n, size_t a,
                       PairsMade& made) {
  std::unique_ptr<PairRow> row = store.row(PairKind::HitTable, a);
  std::vector<size_t> packed;
  std::vector<ToolOutput> loose;
  for (size_t b = 0; b < n; ++b) {
    if (b == a) continue;
    const size_t at = search_position(n, a, b);
    if (!batch.finished(at)) continue;
    ToolOutput out = search(at).output;
    if (is_finished(out)) {
      platform::Result<std::string> text = platform::read_whole(out.final_path);
      if (!text.ok() || !row->put(b, *text, out.record).ok()) continue;
      loose.push_back(std::move(out));
    } else if (!row->keep(b)) {
      continue;
    }
    packed.push_back(b);
  }
  if (platform::Status st = row->finish(); !st.ok()) {
    console.fail(kTagError, st);
    return;
  }
  for (size_t b : packed) made.mark(a, b);
  for (const ToolOutput& out : loose) discard(out, true);
}

}  // namespace

std::string database_missing(const RunPlan& plan, size_t strain) {
  return "database " + plan.db_paths[strain] +
         " was not built in this run, so the search was not run";
}

ToolJob makeblastdb_job(const RunPlan& plan, size_t strain) {
  ToolJob job;
  job.add({plan.options.makeblastdb, "-in"})
      .add_linked_input(plan.fasta_paths[strain])
      .add({"-dbtype", "prot", "-out"})
      .add_output(plan.db_paths[strain]);
  return job;
}

ToolJob blastp_job(const RunPlan& plan, size_t query, size_t subject) {
  return blastp_job(plan, plan.fasta_paths[query], subject,
                    platform::join(kBlastoutDir, hit_table_name(plan.PGfirstline[query],
                                                                plan.PGfirstline[subject])));
}

ToolJob blastp_job(const RunPlan& plan, const std::string& query_fasta, size_t subject,
                   const std::string& out) {
  ToolJob job;
  job.add({plan.options.blastp, "-db", plan.db_paths[subject], "-query", query_fasta, "-out"})
      .add_output(out)
      .add({"-outfmt", "6", "-evalue", "1e-3"});
  return job;
}

std::string subject_database_line(const RunPlan& plan, size_t subject) {
  return database_line(
      database_output(plan.PGfirstline[subject], plan.db_paths[subject], std::string()));
}

DatabaseStage database_stage(const RunPlan& plan, Executor& executor, Console& console) {
  console.say(kMsgDatabases);
  report_state_dirs(console, prepare_state_dirs(true));
  ToolBatch batch(kDatabaseJobs, console, plan.options.resume);
  for (size_t i = 0; i < plan.strain_count(); ++i) {
    ToolJob job = makeblastdb_job(plan, i);
    job.output =
        database_output(plan.PGfirstline[i], plan.db_paths[i],
                        make_record(job.argv, {{plan.fasta_paths[i], plan.fasta_digests[i]}}));
    batch.add(std::move(job));
  }
  DatabaseStage result;
  result.counts = batch.run(executor);
  for (size_t i = 0; i < plan.strain_count(); ++i) result.built.push_back(batch.finished(i));
  return result;
}

SearchStage search_stage(const RunPlan& plan, Executor& executor, Console& console,
                         const std::vector<bool>& databases_built, PairStore* store) {
  report_state_dirs(console, prepare_state_dirs(false));
  const size_t n = plan.strain_count();
  // Each search is tied to the database it searched, as that database was built, and to its two
  // strains' files as they were when the stage began.
  std::vector<std::string> databases;
  std::vector<LookedAtInput> inputs;
  for (size_t j = 0; j < n; ++j) {
    databases.push_back(subject_database_line(plan, j));
    inputs.push_back(look_at({plan.fasta_paths[j], plan.fasta_digests[j]}));
  }
  // The searches are made when they are needed, from their position in the order of (i, j): the
  // stage holds a few bytes per search, not its arguments and record.
  const std::function<ToolJob(size_t)> search = [&plan, &databases, &inputs, n](size_t at) {
    const size_t i = query_of(n, at), j = subject_of(n, at);
    ToolJob job = blastp_job(plan, i, j);
    job.output = hit_table_output(hit_table_name(plan.PGfirstline[i], plan.PGfirstline[j]),
                                  make_record_of(job.argv, {&inputs[i], &inputs[j]}, databases[j]));
    return job;
  };
  ToolBatch batch(kSearchJobs, console, plan.options.resume);
  SearchStage result{ToolJobCounts(), PairsMade(n)};
  const bool packed = store != nullptr && store->layout() == Layout::Packed;
  if (packed) {
    batch.take_over_with([&](size_t at, const ToolJob& job) {
      return store->holds(PairKind::HitTable, query_of(n, at), subject_of(n, at),
                          job.output.record);
    });
  }
  // blastp would search what an earlier run left in db/, or fail on its absence.
  batch.add_made(n * (n - 1), search, [&](size_t at) {
    const size_t j = subject_of(n, at);
    return databases_built[j] ? std::string() : database_missing(plan, j);
  });
  // Per query strain: its searches that have not ended yet.
  std::unique_ptr<std::atomic<size_t>[]> open(new std::atomic<size_t>[n]);
  for (size_t i = 0; i < n; ++i) open[i] = 0;
  for (size_t at = 0; at < n * (n - 1); ++at) {
    if (batch.will_run(at)) ++open[query_of(n, at)];
  }
  // A query strain is packed as soon as its last search has ended; the rest (all taken over, or
  // left waiting by an interruption) once the stage's searches have ended.
  std::vector<uint8_t> pack_done(n, 0);
  if (packed) {
    batch.on_ended([&](size_t at) {
      const size_t a = query_of(n, at);
      if (open[a].fetch_sub(1) == 1) {
        pack_query_strain(*store, console, batch, search, n, a, result.tables);
        pack_done[a] = 1;
      }
    });
  }
  // blastp's hit tables are taken as they are: an empty one is no sign of a lost search, as two
  // strains may share no protein (MMseqs2's search of every protein against all, which finds
  // each protein itself, is checked for lost proteins).
  result.counts = batch.run(executor);
  if (packed) {
    for (size_t a = 0; a < n; ++a) {
      if (pack_done[a] == 0) pack_query_strain(*store, console, batch, search, n, a, result.tables);
    }
    return result;
  }
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = 0; j < n; ++j) {
      if (j != i && batch.finished(search_position(n, i, j))) result.tables.mark(i, j);
    }
  }
  return result;
}

}  // namespace panrbh
