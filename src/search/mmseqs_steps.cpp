#include "search/mmseqs_steps.h"

#include <algorithm>
#include <cstdio>

#include "core/run_plan.h"
#include "core/sha256.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/system.h"
#include "search/mmseqs_hits.h"

namespace panrbh {

namespace {

// Chosen by measurement on real proteomes (bench/mmseqs_vs_blastp.sh): sensitivity 4 finds what
// the default 5.7 finds, at twice the speed; the composition-bias correction loses short,
// skewed proteins that blastp finds; -a makes MMseqs2 keep its alignments, which the identity
// and gap counts are taken from.
constexpr const char* kSensitivity = "4";

// The tool as a record input (its file, so that another build of MMseqs2 at the same path counts
// as another tool).
std::vector<RecordInput> tool_inputs(const RunPlan& plan) {
  platform::Result<std::string> found = platform::find_program(plan.options.mmseqs);
  return {RecordInput{found.ok() ? *found : plan.options.mmseqs, std::string()}};
}

// The number of threads changes how fast, not what MMseqs2 finds: it stays out of the records.
// A cluster's task has one core unless sbatch is told otherwise.
void add_threads(const RunPlan& plan, ToolJob& job) {
  const int n = plan.options.executor == ExecutorKind::Slurm ? 1
                : plan.options.jobs_given                    ? plan.options.jobs
                                                             : platform::core_count();
  job.argv.push_back("--threads");
  job.argv.push_back(std::to_string(n));
}

ToolOutput file_set(const std::string& name, const std::string& path, const std::string& record,
                    const std::string& title) {
  return state_output(ToolOutput::Kind::FileSet, kMmseqsGroup, name, path, record, title);
}

}  // namespace

std::string mmseqs_work_dir() {
  return platform::join(kStateDir, "mmseqs");
}

std::string mmseqs_work(const std::string& name) {
  return platform::join(mmseqs_work_dir(), name);
}

size_t prefilter_max_seqs(const RunPlan& plan) {
  return std::max<size_t>(1000, 100 * plan.strain_count());
}

ToolJob createdb_job(const RunPlan& plan) {
  ToolJob job;
  const std::string db = mmseqs_work("proteins/all");
  job.add({plan.options.mmseqs, "createdb", mmseqs_work("all.fasta")})
      .add_output(db)
      .add({"--dbtype", "1", "--shuffle", "0", "-v", "1"});
  std::vector<RecordInput> inputs = tool_inputs(plan);
  for (size_t i = 0; i < plan.strain_count(); ++i) {
    inputs.push_back({plan.fasta_paths[i], plan.fasta_digests[i]});
  }
  // all.fasta is made from the strain files, one ">N" header per protein; the keys are their
  // places in it.
  job.output =
      file_set("proteins", db, make_record(job.argv, inputs, "numbering\t2\n"), "MMseqs2 createdb");
  return job;
}

std::string step_input(const std::string& name) {
  return mmseqs_work(name + ".txt");
}

namespace {

// A record line for a step input the run writes anew each time: its content is what counts.
std::string content_line(const std::string& name, const std::string& text) {
  Sha256 digest;
  digest.update(text);
  return name + "\t" + digest.hex() + "\n";
}

}  // namespace

ToolJob subset_job(const RunPlan& plan, const ToolOutput& proteins, const std::string& name,
                   const std::string& keys, const std::string& title) {
  ToolJob job;
  const std::string db = mmseqs_work(name + "/" + name);
  job.add({plan.options.mmseqs, "createsubdb", step_input(name), proteins.final_path})
      .add_output(db)
      .add({"-v", "1"});
  job.output = file_set(name, db,
                        make_record(job.argv, tool_inputs(plan),
                                    database_line(proteins) + content_line("keys", keys)),
                        title);
  return job;
}

ToolJob prefilter_job(const RunPlan& plan, const ToolOutput& queries, const ToolOutput& subjects,
                      const std::string& chunk) {
  ToolJob job;
  const std::string name = "prefilter" + chunk;
  const std::string out = mmseqs_work(name + "/" + name);
  job.add({plan.options.mmseqs, "prefilter", queries.final_path, subjects.final_path})
      .add_output(out)
      .add({"-s", kSensitivity, "--comp-bias-corr", "0", "--max-seqs",
            std::to_string(prefilter_max_seqs(plan)), "-v", "1"});
  job.output = file_set(
      name, out,
      make_record(job.argv, tool_inputs(plan), database_line(queries) + database_line(subjects)),
      "MMseqs2 prefilter");
  add_threads(plan, job);
  return job;
}

ToolJob selves_job(const RunPlan& plan, const std::string& entries, const std::string& chunk) {
  ToolJob job;
  const std::string name = "selves" + chunk;
  const std::string out = mmseqs_work(name + "/" + name);
  // 7: a prefilter result.
  job.add({plan.options.mmseqs, "tsv2db", step_input(name)})
      .add_output(out)
      .add({"--output-dbtype", "7", "-v", "1"});
  job.output = file_set(name, out,
                        make_record(job.argv, tool_inputs(plan), content_line("entries", entries)),
                        "MMseqs2 hits on themselves");
  return job;
}

ToolJob candidates_job(const RunPlan& plan, const ToolOutput& queries, const ToolOutput& prefilter,
                       const ToolOutput& selves, const std::string& chunk) {
  ToolJob job;
  const std::string name = "candidates" + chunk;
  const std::string out = mmseqs_work(name + "/" + name);
  job.add({plan.options.mmseqs, "mergedbs", queries.final_path})
      .add_output(out)
      .add({prefilter.final_path, selves.final_path, "-v", "1"});
  job.output = file_set(
      name, out,
      make_record(job.argv, tool_inputs(plan),
                  database_line(queries) + database_line(prefilter) + database_line(selves)),
      "MMseqs2 candidates");
  return job;
}

ToolJob align_job(const RunPlan& plan, const ToolOutput& proteins, const ToolOutput& candidates,
                  double evalue, const std::string& chunk) {
  ToolJob job;
  const std::string name = "result" + chunk;
  const std::string out = mmseqs_work(name + "/" + name);
  char cutoff[40];
  std::snprintf(cutoff, sizeof cutoff, "%.6g", evalue);
  job.add({plan.options.mmseqs, "align", proteins.final_path, proteins.final_path,
           candidates.final_path})
      .add_output(out)
      .add({"-a", "--comp-bias-corr", "0", "-e", cutoff, "-v", "1"});
  job.output = file_set(
      name, out,
      make_record(job.argv, tool_inputs(plan), database_line(proteins) + database_line(candidates)),
      "MMseqs2 align");
  add_threads(plan, job);
  return job;
}

ToolJob convertalis_job(const RunPlan& plan, const ToolOutput& proteins, const ToolOutput& result,
                        const std::string& chunk) {
  ToolJob job;
  const std::string name = "hits" + chunk + ".tsv";
  const std::string hits = mmseqs_work(name);
  job.add({plan.options.mmseqs, "convertalis", proteins.final_path, proteins.final_path,
           result.final_path})
      .add_output(hits)
      .add({"--format-output", kMmseqsColumns, "-v", "1"});
  job.output = state_output(
      ToolOutput::Kind::HitTable, kMmseqsGroup, name, hits,
      make_record(job.argv, tool_inputs(plan), database_line(proteins) + database_line(result)),
      "MMseqs2 convertalis");
  add_threads(plan, job);
  return job;
}

size_t query_chunks(const RunPlan& plan, size_t sequences) {
  if (plan.options.executor != ExecutorKind::Slurm) return 1;
  // Enough queries per task that building the subjects' index, which each task does again, is
  // a small part of its work; two at least, so that even a small search is shared.
  constexpr size_t kSequencesPerChunk = 4000;
  constexpr size_t kMostChunks = 256;
  const size_t wanted =
      std::clamp<size_t>((sequences + kSequencesPerChunk - 1) / kSequencesPerChunk, 2, kMostChunks);
  return std::max<size_t>(1, std::min(wanted, sequences));
}

std::string chunk_name(size_t k, size_t chunks) {
  return chunks == 1 ? std::string() : "." + std::to_string(k);
}

}  // namespace panrbh
