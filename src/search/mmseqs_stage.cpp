#include "search/mmseqs_stage.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "core/console.h"
#include "core/executor.h"
#include "core/finished_outputs.h"
#include "core/layout.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/pair_store.h"
#include "core/run_plan.h"
#include "core/sha256.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/system.h"
#include "search/distinct_sequences.h"
#include "search/hit_index.h"
#include "search/mmseqs_checks.h"
#include "search/mmseqs_hits.h"
#include "search/mmseqs_search.h"
#include "search/mmseqs_steps.h"
#include "search/recheck_lines.h"
#include "search/strain_tables.h"

namespace panrbh {

namespace {

// The group of the re-checks' records under .panrbh/done/.
constexpr const char* kRecheckGroup = "recheck";

constexpr JobStage kRecheckJobs{"rechecks", "panrbh-recheck"};

std::string work(const std::string& name) {
  return mmseqs_work(name);
}

std::string sha256_of(std::string_view text) {
  Sha256 digest;
  digest.update(text);
  return digest.hex();
}

// A threshold or margin as a record line takes it: every digit that tells two values apart.
std::string exact(double value) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", value);
  return buf;
}

// Writes a hit table's text in its place, with its record: the one way the stage writes a table.
platform::Status write_hit_table(const ToolOutput& out, std::string_view text) {
  platform::Status st = platform::replace_file(out.temp_path, text);
  if (st.ok()) st = promote(out);
  return st;
}

// The borderline queries of every table, one table after another in the order of (a, b): four
// bytes a query and eight a table.
class Borderline {
 public:
  explicit Borderline(size_t strains) : start_(strains * strains + 1, 0) {}
  // Table k's queries; the tables come in ascending order, each once at most.
  void add(size_t k, const std::vector<uint32_t>& queries) {
    for (; filled_ <= k; ++filled_) start_[filled_] = queries_.size();
    queries_.insert(queries_.end(), queries.begin(), queries.end());
  }
  // After the last add(): the tables not added have none.
  void close() {
    for (; filled_ < start_.size(); ++filled_) start_[filled_] = queries_.size();
  }
  std::span<const uint32_t> of(size_t k) const {
    return std::span<const uint32_t>(queries_).subspan(start_[k], start_[k + 1] - start_[k]);
  }

 private:
  std::vector<uint32_t> queries_;
  std::vector<uint64_t> start_;  // table k: queries_[start_[k]] .. queries_[start_[k + 1] - 1]
  size_t filled_ = 0;            // start_[0 .. filled_ - 1] are set
};

class Stage {
 public:
  Stage(const RunPlan& plan, Executor& executor, Console& console,
        const std::vector<bool>& databases_built, const StepReport& step, PairStore* store)
      : store_(store != nullptr && store->layout() == Layout::Packed ? store : nullptr),
        plan_(plan),
        executor_(executor),
        console_(console),
        databases_built_(databases_built),
        step_(step) {}

  MmseqsCounts run();

 private:
  bool make_folders();
  bool read_proteins();
  // Reads and checks MMseqs2's hits (files) into index_; false, with a failure line, when they
  // cannot be read or are not the whole search's.
  bool read_hits(const std::vector<std::string>& files);
  // hits_line: the record line of the hits the tables are made from.
  void recheck_and_write(const std::string& hits_line);
  // Removes every hit table an earlier run left, with its record.
  void drop_tables();
  // Removes the re-checks of earlier runs that this run has none of (of strains no longer in
  // the run, or without borderline queries now), with their records.
  void drop_other_rechecks(const std::vector<ToolOutput>& current);
  std::string table_name(size_t a, size_t b) const {
    return hit_table_name(plan_.PGfirstline[a], plan_.PGfirstline[b]);
  }
  PairStore* store_;  // packed: the hit tables go into the query strains' packs
  const RunPlan& plan_;
  Executor& executor_;
  Console& console_;
  const std::vector<bool>& databases_built_;
  const StepReport& step_;
  MmseqsCounts counts_;
  ProteinSet set_;
  DistinctSequences distinct_;
  std::optional<HitIndex> index_;
};

bool Stage::make_folders() {
  for (const std::string& dir : {mmseqs_work_dir(), done_dir(kMmseqsGroup), done_dir(kRecheckGroup),
                                 work("recheck"), work("recheck-queries")}) {
    if (platform::Status st = platform::make_dirs(dir); !st.ok()) {
      console_.fail(kTagError, st);
      return false;
    }
  }
  return true;
}

bool Stage::read_proteins() {
  ProteinSetBuilder builder;
  for (const std::string& path : plan_.fasta_paths) {
    platform::Status st = read_pieces(path, [&](std::string_view piece) { builder.piece(piece); });
    if (!st.ok()) {
      console_.fail(kTagError, st);
      return false;
    }
    builder.end_strain();
  }
  set_ = builder.take();
  distinct_ = distinct_sequences(set_);
  counts_.proteins = set_.size();
  counts_.distinct_sequences = distinct_.count();
  if (auto warning = long_protein_warning(set_, plan_.PGfirstline)) console_.tell(*warning);
  return true;
}

bool Stage::read_hits(const std::vector<std::string>& files) {
  index_.emplace(set_, distinct_);
  HitScan scan;
  scan.hit_itself.assign(distinct_.count(), 0);
  for (const std::string& path : files) {
    if (platform::Status st = index_->add_file(path, scan); !st.ok()) {
      console_.fail(kTagError, st);
      return false;
    }
  }
  index_->finish();
  if (scan.malformed > 0) {
    // MMseqs2 did not search the proteins the strain files hold now, or its output is cut short.
    console_.fail(std::string(kTagError) + " " + scan.first_malformed_file + " line " +
                  std::to_string(scan.first_malformed_line) +
                  ": not a hit of MMseqs2 on these proteins (" + std::to_string(scan.malformed) +
                  (scan.malformed == 1 ? " line" : " lines") + ")");
    return false;
  }
  if (platform::Status lost =
          check_no_sequence_lost(distinct_, set_, scan.hit_itself, plan_.PGfirstline);
      !lost.ok()) {
    console_.fail(std::string(kTagError) + " " + files.front() + ": " + lost.text());
    return false;
  }
  return true;
}

void Stage::recheck_and_write(const std::string& hits_line) {
  const size_t n = plan_.strain_count();
  const RecheckMargins margins;
  StrainTables strain_tables(set_, distinct_, *index_, kMaxEvalue);
  // The queries to search again, table by table (a * n + b), one after another. One blastp per
  // subject strain searches those of every query strain, strain after strain: a blastp start
  // costs more than the searches of a few queries.
  Borderline borderline(n);
  platform::Status made = strain_tables.tables(
      std::vector<uint8_t>(n * n, 1),
      [&](size_t a, size_t b, std::span<const ConvertedHit> table) {
        const std::vector<uint32_t> queries = borderline_queries(
            table, set_, plan_.options.identity, plan_.options.coverage, margins);
        borderline.add(a * n + b, queries);
        counts_.strain_queries += set_.first(a + 1) - set_.first(a);
        counts_.rechecked_queries += queries.size();
      },
      false);
  borderline.close();
  if (!made.ok()) {
    console_.fail(kTagError, made);
    drop_tables();
    return;
  }
  auto asked = [&](size_t b) {
    std::vector<uint32_t> queries;
    for (size_t a = 0; a < n; ++a) {
      const std::span<const uint32_t> q = borderline.of(a * n + b);
      queries.insert(queries.end(), q.begin(), q.end());
    }
    return queries;
  };
  // Where each query strain's queries start among those of subject strain b's re-check.
  auto group_starts = [&](size_t b) {
    std::vector<size_t> starts(n + 1, 0);
    for (size_t a = 0; a < n; ++a) starts[a + 1] = starts[a] + borderline.of(a * n + b).size();
    return starts;
  };
  std::vector<ToolOutput> recheck(n);
  std::vector<bool> asks(n, false);
  ToolBatch batch(kRecheckJobs, console_, plan_.options.resume);
  std::vector<size_t> in_batch(n);  // each subject strain's re-check, where it has one
  for (size_t b = 0; b < n; ++b) {
    const std::string fasta = queries_fasta(set_, asked(b));
    if (fasta.empty()) continue;
    asks[b] = true;
    const std::string& strain = plan_.PGfirstline[b];
    const std::string fasta_path = work("recheck-queries/" + strain + ".fasta");
    if (platform::Status st = platform::replace_file(fasta_path, fasta); !st.ok()) {
      console_.fail(kTagError, st);
    }
    const std::string out = work("recheck/" + strain + ".out");
    ToolJob job = blastp_job(plan_, fasta_path, b, out);
    // The queries by their content: the file is written anew by every run.
    job.output = state_output(
        ToolOutput::Kind::HitTable, kRecheckGroup, strain, out,
        make_record(job.argv, {},
                    "queries\t" + sha256_of(fasta) + "\n" + subject_database_line(plan_, b)),
        "blastp re-check against " + strain);
    recheck[b] = job.output;
    in_batch[b] = databases_built_[b]
                      ? batch.add(std::move(job))
                      : batch.add_failed(std::move(job), database_missing(plan_, b));
  }
  step_("blastp re-checks");
  counts_.rechecks = batch.run(executor_);
  platform::remove_flat_dir(work("recheck-queries"));
  drop_other_rechecks(recheck);
  // Where blastp's lines of each query lie, for each subject strain whose re-check finished and
  // reads whole.
  std::vector<std::optional<RecheckLines>> found(n);
  for (size_t b = 0; b < n; ++b) {
    if (!asks[b] || !batch.finished(in_batch[b])) continue;
    found[b].emplace();
    if (platform::Status st =
            found[b]->read(recheck[b].final_path, set_, asked(b), group_starts(b));
        !st.ok()) {
      console_.fail(kTagError, st);
      found[b].reset();
    }
  }

  step_("writing hit tables");
  auto output = [&](size_t a, size_t b) {
    std::string record = "split\tMMseqs2 hits with blastp re-checks\t1\nthresholds\t" +
                         exact(plan_.options.identity) + "\t" + exact(plan_.options.coverage) +
                         "\t" + exact(margins.identity) + "\t" + exact(margins.coverage) + "\t" +
                         std::to_string(margins.gap_columns) + "\n" + hits_line;
    record += borderline.of(a * n + b).empty() ? std::string("recheck\tnone\n")
                                               : database_line(recheck[b]);
    return hit_table_output(table_name(a, b), record);
  };
  // The tables to write: all but those an earlier run finished from the same hits and re-checks.
  std::vector<uint8_t> to_write(n * n, 0);
  std::vector<uint8_t> reused(n * n, 0);
  for (size_t a = 0; a < n; ++a) {
    for (size_t b = 0; b < n; ++b) {
      if (a == b) continue;
      const ToolOutput out = output(a, b);
      if (plan_.options.resume &&
          (store_ != nullptr ? store_->holds(PairKind::HitTable, a, b, out.record)
                             : is_finished(out))) {
        ++counts_.tables.reused;
        reused[a * n + b] = 1;
        // A pack's tables count as made once the strain's new pack is in place.
        if (store_ == nullptr) counts_.made.mark(a, b);
      } else {
        to_write[a * n + b] = 1;
      }
    }
  }
  // Packed: each strain's tables go into a row, in subject order, its reused tables kept; the
  // tables come strain by strain, so one row is open at a time.
  std::unique_ptr<PairRow> row;
  size_t row_strain = n;
  size_t row_next = 0;  // the first subject the open row has not yet put or kept
  std::vector<size_t> row_made;
  std::vector<uint8_t> rewritten(n, 0);
  auto keep_until = [&](size_t until) {
    for (; row_next < until; ++row_next) {
      if (reused[row_strain * n + row_next] && row->keep(row_next)) row_made.push_back(row_next);
    }
  };
  auto finish_row = [&] {
    if (!row) return;
    keep_until(n);
    if (platform::Status st = row->finish(); !st.ok()) {
      console_.fail(kTagError, st);
    } else {
      for (size_t b : row_made) counts_.made.mark(row_strain, b);
    }
    row.reset();
    row_made.clear();
  };
  auto open_row = [&](size_t a) {
    if (row && row_strain == a) return;
    finish_row();
    row = store_->row(PairKind::HitTable, a);
    row_strain = a;
    row_next = 0;
    rewritten[a] = 1;
  };
  const QueryLines none;
  made =
      strain_tables.tables(to_write, [&](size_t a, size_t b, std::span<const ConvertedHit> table) {
        const std::span<const uint32_t> queries = borderline.of(a * n + b);
        platform::Result<QueryLines> lines = none;
        if (!queries.empty()) {
          if (!found[b]) return;  // its re-check failed (which is reported) or was stopped
          lines = found[b]->lines(a, queries);
          if (!lines.ok()) {
            console_.fail(kTagError, lines.status());
            return;
          }
        }
        const ToolOutput out = output(a, b);
        const std::string text = table_text(table, queries, *lines);
        platform::Status written;
        if (store_ != nullptr) {
          open_row(a);
          keep_until(b);
          written = row->put(b, text, out.record);
          row_next = b + 1;
        } else {
          written = write_hit_table(out, text);
        }
        if (!written.ok()) {
          console_.fail(kTagError, written);
          return;
        }
        to_write[a * n + b] = 0;
        ++counts_.tables.run;
        if (store_ != nullptr) {
          row_made.push_back(b);
        } else {
          counts_.made.mark(a, b);
        }
      });
  if (store_ != nullptr) {
    finish_row();
    // A strain none of whose tables could be written still loses the ones it should have had
    // anew; its reused tables stay. A strain with nothing to write keeps its pack as it is.
    for (size_t a = 0; a < n; ++a) {
      bool wanted = false;
      for (size_t b = 0; b < n; ++b) wanted = wanted || to_write[a * n + b] != 0;
      if (rewritten[a] == 0 && wanted) {
        open_row(a);
        finish_row();
      } else if (rewritten[a] == 0) {
        for (size_t b = 0; b < n; ++b) {
          if (reused[a * n + b]) counts_.made.mark(a, b);
        }
      }
    }
  }
  if (!made.ok()) console_.fail(kTagError, made);
  for (size_t k = 0; k < n * n; ++k) {
    if (to_write[k] == 0) continue;
    // Not written: no table.
    if (store_ == nullptr) discard(output(k / n, k % n), true);
    ++counts_.tables.failed;
  }
}

void Stage::drop_other_rechecks(const std::vector<ToolOutput>& current) {
  std::set<std::string> kept;
  for (const ToolOutput& out : current) {
    kept.insert(out.final_path);
    kept.insert(out.record_path);
  }
  for (const std::string& dir : {work("recheck"), done_dir(kRecheckGroup)}) {
    platform::Result<std::vector<std::string>> left = platform::list_dir(dir);
    for (const std::string& name : left.value()) {
      const std::string path = platform::join(dir, name);
      if (kept.count(path) == 0) static_cast<void>(platform::remove_file(path));
    }
  }
}

void Stage::drop_tables() {
  const size_t n = plan_.strain_count();
  for (size_t a = 0; a < n; ++a) {
    if (store_ != nullptr) store_->drop(PairKind::HitTable, a);
    for (size_t b = 0; b < n; ++b) {
      if (a != b) discard(hit_table_output(table_name(a, b), std::string()), true);
    }
  }
}

MmseqsCounts Stage::run() {
  const size_t n = plan_.strain_count();
  counts_.tables.needed = n < 2 ? 0 : n * (n - 1);
  counts_.made = PairsMade(n);
  if (platform::Status st = prepare_state_dirs(false); !st.ok()) console_.fail(kTagError, st);
  if (n < 2) return counts_;
  counts_.steps.needed = 8;
  if (!make_folders() || !read_proteins()) {
    drop_tables();
    return counts_;
  }

  if (set_.total_residues() == 0) {
    // No protein has a sequence: there is nothing to search, and every table is empty.
    counts_.steps.needed = 0;
    index_.emplace(set_, distinct_);
    index_->finish();
    recheck_and_write("hits\tnone\n");
    return counts_;
  }

  counts_.steps.needed = MmseqsSearch::jobs_needed(plan_, distinct_.count());
  MmseqsSearch search(plan_, executor_, console_, step_, counts_.steps, [this] { drop_tables(); });
  const std::optional<SearchHits> hits = search.run(set_, distinct_);
  if (!hits) return counts_;

  step_("reading MMseqs2 hits");
  if (!read_hits(hits->files)) {
    // Hits that are not the search's whole result make the search a failed one: a rerun
    // makes every step again.
    ++counts_.steps.failed;
    search.discard_all();
    drop_tables();
    return counts_;
  }
  recheck_and_write(hits->record_line);
  return counts_;
}

}  // namespace

MmseqsCounts mmseqs_search_stage(const RunPlan& plan, Executor& executor, Console& console,
                                 const std::vector<bool>& databases_built, const StepReport& step,
                                 PairStore* store) {
  return Stage(plan, executor, console, databases_built, step, store).run();
}

}  // namespace panrbh
