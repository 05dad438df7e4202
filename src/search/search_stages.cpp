#include "search/search_stages.h"

#include <atomic>
#include <mutex>
#include <utility>

#include "core/console.h"
#include "core/executor.h"
#include "core/layout.h"
#include "core/messages.h"
#include "core/run_plan.h"
#include "core/tool_job.h"
#include "platform/fs.h"

namespace panrbh {

namespace {

// Positions of the values of "-in" and "-out" in the argument vectors.
constexpr size_t kMakeblastdbInArg = 2;
constexpr size_t kMakeblastdbOutArg = 6;

void report_state_dirs(Console& console, const platform::Status& st) {
  if (!st.ok()) console.fail(kTagError, st);
}

}  // namespace

ToolJobCounts run_tool_jobs(const RunPlan& plan, Executor& executor, Console& console,
                            std::vector<ToolJob> jobs, std::set<std::string>* finished) {
  ToolJobCounts counts;
  counts.needed = jobs.size();
  std::vector<ToolJob> to_run;
  for (ToolJob& job : jobs) {
    if (plan.options.resume && is_finished(job.output)) {
      ++counts.reused;
      if (finished != nullptr) finished->insert(job.output.name);
    } else {
      to_run.push_back(std::move(job));
    }
  }
  std::atomic<size_t> run{0}, failed{0}, stopped{0};
  std::mutex finished_mu;
  executor.run(std::move(to_run), [&](const ToolJob& job, const JobEnd& end) {
    switch (end.kind) {
      case JobEnd::Kind::Stopped:
        if (end.started) ++stopped;
        return;
      case JobEnd::Kind::Failed: {
        ++run;
        ++failed;
        console.fail(std::string(kTagError) + " " + end.error);
        // Standard output says what the tool's end was; standard error says which job it was
        // and what the tool itself said last.
        console.note(failure_note(job, end));
        return;
      }
      case JobEnd::Kind::Finished:
        ++run;
        if (finished != nullptr) {
          std::lock_guard lock(finished_mu);
          finished->insert(job.output.name);
        }
        return;
    }
  });
  // An executor that could not run the jobs at all (a cluster that refused them) says so once.
  if (std::string why = executor.failure(); !why.empty()) {
    console.fail(std::string(kTagError) + " " + why);
  }
  counts.run = run.load();
  counts.failed = failed.load();
  counts.stopped = stopped.load();
  return counts;
}

std::vector<std::string> makeblastdb_argv(const RunPlan& plan, size_t strain) {
  return {plan.options.makeblastdb, "-in", plan.fasta_paths[strain], "-dbtype", "prot", "-out",
          plan.db_paths[strain]};
}

std::vector<std::string> blastp_argv(const RunPlan& plan, size_t query, size_t subject) {
  return blastp_argv(plan, plan.fasta_paths[query], subject,
                     platform::join(kBlastoutDir, hit_table_name(plan.PGfirstline[query],
                                                                 plan.PGfirstline[subject])));
}

std::vector<std::string> blastp_argv(const RunPlan& plan, const std::string& query_fasta,
                                     size_t subject, const std::string& out) {
  return {plan.options.blastp,
          "-db",
          plan.db_paths[subject],
          "-query",
          query_fasta,
          "-out",
          out,
          "-outfmt",
          "6",
          "-evalue",
          "1e-3"};
}

std::string subject_database_line(const RunPlan& plan, size_t subject) {
  return database_line(
      database_output(plan.PGfirstline[subject], plan.db_paths[subject], std::string()));
}

ToolJobCounts database_stage(const RunPlan& plan, Executor& executor, Console& console) {
  console.say(kMsgDatabases);
  report_state_dirs(console, prepare_state_dirs(true));
  std::vector<ToolJob> jobs;
  for (size_t i = 0; i < plan.strain_count(); ++i) {
    ToolJob job;
    job.argv = makeblastdb_argv(plan, i);
    job.out_arg = kMakeblastdbOutArg;
    job.link_arg = kMakeblastdbInArg;
    job.output =
        database_output(plan.PGfirstline[i], plan.db_paths[i],
                        make_record(job.argv, {{plan.fasta_paths[i], plan.fasta_digests[i]}}));
    jobs.push_back(std::move(job));
  }
  return run_tool_jobs(plan, executor, console, std::move(jobs));
}

ToolJobCounts search_stage(const RunPlan& plan, Executor& executor, Console& console) {
  report_state_dirs(console, prepare_state_dirs(false));
  const size_t n = plan.strain_count();
  // Each search is tied to the database it searched, as that database was built.
  std::vector<std::string> databases;
  for (size_t j = 0; j < n; ++j) databases.push_back(subject_database_line(plan, j));
  std::vector<ToolJob> jobs;
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = 0; j < n; ++j) {
      if (j == i) continue;
      ToolJob job;
      job.argv = blastp_argv(plan, i, j);
      job.out_arg = kBlastpOutArg;
      job.output = hit_table_output(hit_table_name(plan.PGfirstline[i], plan.PGfirstline[j]),
                                    make_record(job.argv,
                                                {{plan.fasta_paths[i], plan.fasta_digests[i]},
                                                 {plan.fasta_paths[j], plan.fasta_digests[j]}},
                                                databases[j]));
      jobs.push_back(std::move(job));
    }
  }
  return run_tool_jobs(plan, executor, console, std::move(jobs));
}

}  // namespace panrbh
