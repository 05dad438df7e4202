#include "search/mmseqs_stage.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <utility>
#include <vector>

#include "core/console.h"
#include "core/executor.h"
#include "core/finished_outputs.h"
#include "core/layout.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/run_plan.h"
#include "core/sha256.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/system.h"
#include "search/mmseqs_hits.h"

namespace panrbh {

namespace {

// Groups of the records under .panrbh/done/.
constexpr const char* kMmseqsGroup = "mmseqs";
constexpr const char* kRecheckGroup = "recheck";

// blastp's cut-off, which the hit tables keep.
constexpr double kMaxEvalue = 1e-3;
// Chosen by measurement on real proteomes (bench/mmseqs_vs_blastp.sh): sensitivity 4 finds what
// the default 5.7 finds, at twice the speed; the composition-bias correction loses short,
// skewed proteins that blastp finds; -a makes MMseqs2 keep its alignments, which the identity
// and gap counts are taken from.
constexpr const char* kSensitivity = "4";
// Proteins longer than this are not searched whole.
constexpr int64_t kMmseqsLongest = 65535;
constexpr size_t kLongShown = 5;

std::string work(const std::string& name) {
  return platform::join(mmseqs_work_dir(), name);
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

class Stage {
 public:
  Stage(const RunPlan& plan, Executor& executor, Console& console, const StepReport& step)
      : plan_(plan), executor_(executor), console_(console), step_(step) {}

  MmseqsCounts run();

 private:
  bool make_folders();
  bool read_proteins();
  // Runs one MMseqs2 step; true when its output is finished (or reused).
  bool run_step(ToolJob job);
  ToolJob createdb_job();
  ToolJob search_job(const ToolOutput& proteins);
  ToolJob convertalis_job(const ToolOutput& proteins, const ToolOutput& result);
  bool read_hits(const ToolOutput& hits);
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
  // The tool argument vector's head and the tool itself as a record input (its file, so that
  // another build of MMseqs2 at the same path counts as another tool).
  std::vector<RecordInput> tool_inputs() const;
  std::vector<std::string> threads() const;

  const RunPlan& plan_;
  Executor& executor_;
  Console& console_;
  const StepReport& step_;
  MmseqsCounts counts_;
  ProteinSet set_;
  std::optional<HitTables> tables_;
};

std::vector<RecordInput> Stage::tool_inputs() const {
  platform::Result<std::string> found = platform::find_program(plan_.options.mmseqs);
  return {RecordInput{found.ok() ? *found : plan_.options.mmseqs, std::string()}};
}

std::vector<std::string> Stage::threads() const {
  const int n = plan_.options.jobs_given ? plan_.options.jobs : platform::core_count();
  return {"--threads", std::to_string(n)};
}

bool Stage::make_folders() {
  for (const std::string& dir : {mmseqs_work_dir(), done_dir(kMmseqsGroup), done_dir(kRecheckGroup),
                                 work("recheck"), work("queries")}) {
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
  if (std::string warning = long_protein_warning(set_, plan_); !warning.empty()) {
    console_.note(warning);
  }
  return true;
}

bool Stage::run_step(ToolJob job) {
  std::set<std::string> finished;
  const std::string name = job.output.name;
  ToolJobCounts c = run_tool_jobs(plan_, executor_, console_, {std::move(job)}, &finished);
  counts_.steps.reused += c.reused;
  counts_.steps.run += c.run;
  counts_.steps.failed += c.failed;
  counts_.steps.stopped += c.stopped;
  if (c.failed > 0) drop_tables();
  return finished.count(name) > 0;
}

ToolJob Stage::createdb_job() {
  ToolJob job;
  const std::string db = work("proteins/all");
  job.argv = {plan_.options.mmseqs, "createdb", work("all.fasta"), db, "--dbtype", "1", "-v", "1"};
  job.out_arg = 3;
  std::vector<RecordInput> inputs = tool_inputs();
  for (size_t i = 0; i < plan_.strain_count(); ++i) {
    inputs.push_back({plan_.fasta_paths[i], plan_.fasta_digests[i]});
  }
  // all.fasta is made from the strain files, one ">N" header per protein.
  job.output = state_output(ToolOutput::Kind::FileSet, kMmseqsGroup, "proteins", db,
                            make_record(job.argv, inputs, "numbering\t1\n"), "MMseqs2 createdb");
  return job;
}

ToolJob Stage::search_job(const ToolOutput& proteins) {
  ToolJob job;
  const std::string result = work("result/result");
  char evalue[40];
  std::snprintf(evalue, sizeof evalue, "%.6g", search_evalue(set_, kMaxEvalue));
  // At most this many hits per query pass the prefilter: every strain's copies of a protein
  // family, with room to spare.
  const size_t max_seqs = std::max<size_t>(1000, 100 * plan_.strain_count());
  job.argv = {plan_.options.mmseqs,
              "search",
              proteins.final_path,
              proteins.final_path,
              result,
              work("tmp"),
              "-s",
              kSensitivity,
              "-a",
              "--comp-bias-corr",
              "0",
              "-e",
              evalue,
              "--max-seqs",
              std::to_string(max_seqs),
              "--remove-tmp-files",
              "1",
              "-v",
              "1"};
  job.out_arg = 4;
  job.output =
      state_output(ToolOutput::Kind::FileSet, kMmseqsGroup, "result", result,
                   make_record(job.argv, tool_inputs(), database_line(proteins)), "MMseqs2 search");
  // The number of threads changes how fast, not what MMseqs2 finds.
  for (std::string& a : threads()) job.argv.push_back(std::move(a));
  return job;
}

ToolJob Stage::convertalis_job(const ToolOutput& proteins, const ToolOutput& result) {
  ToolJob job;
  const std::string hits = work("hits.tsv");
  job.argv = {plan_.options.mmseqs,
              "convertalis",
              proteins.final_path,
              proteins.final_path,
              result.final_path,
              hits,
              "--format-output",
              kMmseqsColumns,
              "-v",
              "1"};
  job.out_arg = 5;
  job.output = state_output(
      ToolOutput::Kind::HitTable, kMmseqsGroup, "hits.tsv", hits,
      make_record(job.argv, tool_inputs(), database_line(proteins) + database_line(result)),
      "MMseqs2 convertalis");
  for (std::string& a : threads()) job.argv.push_back(std::move(a));
  return job;
}

bool Stage::read_hits(const ToolOutput& hits) {
  tables_.emplace(plan_.strain_count());
  ConvertedHit hit;
  size_t line_number = 0;
  size_t malformed = 0;
  size_t first_malformed = 0;
  platform::Status st = read_pieces(hits.final_path, [&](std::string_view piece) {
    std::string_view line = seqTrim(piece);
    if (line.empty()) return;
    ++line_number;
    switch (convert_hit(line, set_, kMaxEvalue, hit)) {
      case HitOutcome::Kept:
        tables_->add(std::move(hit));
        hit = ConvertedHit();
        return;
      case HitOutcome::Malformed:
        if (malformed++ == 0) first_malformed = line_number;
        return;
      case HitOutcome::SameStrain:
      case HitOutcome::OverCutoff:
        return;
    }
  });
  if (!st.ok()) {
    console_.fail(kTagError, st);
    return false;
  }
  if (malformed > 0) {
    // MMseqs2 did not search the proteins the strain files hold now, or its output is cut short.
    console_.fail(std::string(kTagError) + " " + hits.final_path + " line " +
                  std::to_string(first_malformed) + ": not a hit of MMseqs2 on these proteins (" +
                  std::to_string(malformed) + (malformed == 1 ? " line" : " lines") + ")");
    return false;
  }
  tables_->finish(set_);
  return true;
}

void Stage::recheck_and_write(const std::string& hits_line) {
  const size_t n = plan_.strain_count();
  const RecheckMargins margins;
  // The queries to search again, per table (a * n + b) and per subject strain (ascending: strain
  // after strain). One blastp per subject strain searches them all: a blastp start costs more
  // than the searches of a few queries.
  std::vector<std::vector<uint32_t>> borderline(n * n);
  std::vector<std::vector<uint32_t>> asked(n);
  for (size_t a = 0; a < n; ++a) {
    for (size_t b = 0; b < n; ++b) {
      if (a == b) continue;
      std::vector<uint32_t>& queries = borderline[a * n + b];
      queries = borderline_queries(tables_->table(a, b), set_, plan_.options.identity,
                                   plan_.options.coverage, margins);
      counts_.strain_queries += set_.first[a + 1] - set_.first[a];
      counts_.rechecked_queries += queries.size();
      asked[b].insert(asked[b].end(), queries.begin(), queries.end());
    }
  }
  std::vector<ToolOutput> recheck(n);
  std::vector<ToolJob> jobs;
  for (size_t b = 0; b < n; ++b) {
    if (asked[b].empty()) continue;
    const std::string& strain = plan_.PGfirstline[b];
    const std::string fasta_path = work("queries/" + strain + ".fasta");
    const std::string fasta = queries_fasta(set_, asked[b]);
    if (platform::Status st = platform::replace_file(fasta_path, fasta); !st.ok()) {
      console_.fail(kTagError, st);
    }
    ToolJob job;
    const std::string out = work("recheck/" + strain + ".out");
    job.argv = blastp_argv(plan_, fasta_path, b, out);
    job.out_arg = kBlastpOutArg;
    // The queries by their content: the file is written anew by every run.
    job.output = state_output(
        ToolOutput::Kind::HitTable, kRecheckGroup, strain, out,
        make_record(job.argv, {},
                    "queries\t" + sha256_of(fasta) + "\n" + subject_database_line(plan_, b)),
        "blastp re-check against " + strain);
    recheck[b] = job.output;
    jobs.push_back(std::move(job));
  }
  step_("blastp re-checks");
  std::set<std::string> finished;
  counts_.rechecks = run_tool_jobs(plan_, executor_, console_, std::move(jobs), &finished);
  platform::remove_flat_dir(work("queries"));
  drop_other_rechecks(recheck);
  // blastp's lines per query, for each subject strain whose re-check finished and reads whole.
  std::vector<std::optional<QueryLines>> found(n);
  for (size_t b = 0; b < n; ++b) {
    if (asked[b].empty() || finished.count(recheck[b].name) == 0) continue;
    platform::Result<std::string> text = platform::read_whole(recheck[b].final_path);
    if (!text.ok()) {
      console_.fail(kTagError, text.status());
      continue;
    }
    found[b] = lines_by_query(*text, set_, asked[b]);
    if (!found[b]) {
      console_.fail(std::string(kTagError) + " " + recheck[b].final_path +
                    ": blastp's re-check lists a query it was not given");
    }
  }

  step_("writing hit tables");
  const QueryLines none;
  for (size_t a = 0; a < n; ++a) {
    for (size_t b = 0; b < n; ++b) {
      if (a == b) continue;
      const std::vector<uint32_t>& queries = borderline[a * n + b];
      std::string record = "split\tMMseqs2 hits with blastp re-checks\t1\nthresholds\t" +
                           exact(plan_.options.identity) + "\t" + exact(plan_.options.coverage) +
                           "\t" + exact(margins.identity) + "\t" + exact(margins.coverage) + "\t" +
                           std::to_string(margins.gap_columns) + "\n" + hits_line;
      record += queries.empty() ? std::string("recheck\tnone\n") : database_line(recheck[b]);
      ToolOutput out = hit_table_output(table_name(a, b), record);
      if (plan_.options.resume && is_finished(out)) {
        ++counts_.tables.reused;
        continue;
      }
      if (!queries.empty() && !found[b]) {
        // Its re-check failed (which is reported) or was stopped: no table.
        discard(out, true);
        ++counts_.tables.failed;
        continue;
      }
      const std::string text =
          table_text(tables_->table(a, b), queries, queries.empty() ? none : *found[b]);
      platform::Status st = platform::replace_file(out.temp_path, text);
      if (st.ok()) st = promote(out);
      if (!st.ok()) {
        console_.fail(kTagError, st);
        discard(out, true);
        ++counts_.tables.failed;
        continue;
      }
      ++counts_.tables.run;
    }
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
    for (size_t b = 0; b < n; ++b) {
      if (a != b) discard(hit_table_output(table_name(a, b), std::string()), true);
    }
  }
}

MmseqsCounts Stage::run() {
  const size_t n = plan_.strain_count();
  counts_.tables.needed = n < 2 ? 0 : n * (n - 1);
  if (platform::Status st = prepare_state_dirs(false); !st.ok()) console_.fail(kTagError, st);
  if (n < 2) return counts_;
  counts_.steps.needed = 3;
  if (!make_folders() || !read_proteins()) {
    drop_tables();
    return counts_;
  }

  if (set_.total_residues() == 0) {
    // No protein has a sequence: there is nothing to search, and every table is empty.
    counts_.steps.needed = 0;
    tables_.emplace(n);
    tables_->finish(set_);
    recheck_and_write("hits\tnone\n");
    return counts_;
  }

  ToolJob createdb = createdb_job();
  const ToolOutput proteins = createdb.output;
  if (!(plan_.options.resume && is_finished(proteins))) {
    // What an earlier build left would mix with the new one's files.
    platform::remove_flat_dir(work("proteins"));
    if (platform::Status st = platform::make_dirs(work("proteins")); !st.ok()) {
      console_.fail(kTagError, st);
    }
    if (platform::Status st = platform::replace_file(work("all.fasta"), numbered_fasta(set_));
        !st.ok()) {
      console_.fail(kTagError, st);
    }
  }
  step_("MMseqs2 createdb");
  const bool built = run_step(std::move(createdb));
  static_cast<void>(platform::remove_file(work("all.fasta")));
  if (!built) return counts_;

  ToolJob search = search_job(proteins);
  const ToolOutput result = search.output;
  if (!(plan_.options.resume && is_finished(result))) {
    platform::remove_flat_dir(work("result"));
    if (platform::Status st = platform::make_dirs(work("result")); !st.ok()) {
      console_.fail(kTagError, st);
    }
    // MMseqs2 would take up steps a stopped search left in its scratch folder.
    if (platform::Status st = platform::remove_tree(work("tmp")); !st.ok()) {
      console_.fail(kTagError, st);
    }
  }
  step_("MMseqs2 search");
  const bool searched = run_step(std::move(search));
  static_cast<void>(platform::remove_tree(work("tmp")));
  if (!searched) return counts_;

  ToolJob convertalis = convertalis_job(proteins, result);
  const ToolOutput hits = convertalis.output;
  step_("MMseqs2 convertalis");
  if (!run_step(std::move(convertalis))) return counts_;

  step_("reading MMseqs2 hits");
  if (!read_hits(hits)) {
    drop_tables();
    return counts_;
  }
  recheck_and_write(database_line(hits));
  return counts_;
}

}  // namespace

std::string mmseqs_work_dir() {
  return platform::join(kStateDir, "mmseqs");
}

std::string long_protein_warning(const ProteinSet& set, const RunPlan& plan) {
  std::vector<const Protein*> long_ones;
  for (const Protein& p : set.proteins) {
    if (static_cast<int64_t>(p.sequence.size()) > kMmseqsLongest) long_ones.push_back(&p);
  }
  if (long_ones.empty()) return {};
  std::string text =
      "panrbh: MMseqs2 may miss hits of proteins longer than 65,535 residues "
      "(blastp searches them whole):";
  for (size_t i = 0; i < long_ones.size() && i < kLongShown; ++i) {
    const Protein& p = *long_ones[i];
    text += (i == 0 ? " " : ", ") + p.id + " (" + plan.PGfirstline[p.strain] + ", " +
            std::to_string(p.sequence.size()) + " residues)";
  }
  if (long_ones.size() > kLongShown) {
    text += " and " + std::to_string(long_ones.size() - kLongShown) + " more";
  }
  return text;
}

MmseqsCounts mmseqs_search_stage(const RunPlan& plan, Executor& executor, Console& console,
                                 const StepReport& step) {
  return Stage(plan, executor, console, step).run();
}

}  // namespace panrbh
