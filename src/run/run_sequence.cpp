#include "run/run_sequence.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <variant>

#include "core/clock.h"
#include "core/console.h"
#include "core/finished_outputs.h"
#include "core/job_pool.h"
#include "core/layout.h"
#include "core/messages.h"
#include "core/notes.h"
#include "core/pair_store.h"
#include "core/pg_table.h"
#include "core/run_folders.h"
#include "core/run_plan.h"
#include "core/step_counter.h"
#include "core/writer.h"
#include "exec/local_executor.h"
#include "exec/slurm_executor.h"
#include "exec/slurm_task.h"
#include "finish/extras.h"
#include "finish/regroup.h"
#include "grouping/grouping.h"
#include "pairing/filter1.h"
#include "pairing/filter2.h"
#include "pairing/lengths.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "platform/system.h"
#include "run/cli.h"
#include "run/input_check.h"
#include "run/progress.h"
#include "run/publish.h"
#include "run/report_stage.h"
#include "run/run_folder_check.h"
#include "run/summary.h"
#include "search/mmseqs_stage.h"
#include "search/search_stages.h"
#include "tree/core_tree.h"

namespace panrbh {

namespace {

std::string strain_list_message(const std::vector<std::string>& names) {
  std::string line = kMsgStrains;
  line += " [";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) line += ' ';
    line += names[i];
  }
  line += ']';
  return line;
}

// What the stages share while a run goes: the services they are handed, and the summary.
struct Run {
  const RunPlan& plan;
  Console& console;
  JobPool& pool;
  Executor& executor;
  RunSummary& summary;
  // The first request to stop (Ctrl-C, SIGTERM, SIGHUP): its exit status, 0 while there is none,
  // and its name.
  const std::atomic<int>& stop_status;
  const std::atomic<const char*>& stop_name;
};

// Times the stages for the closing summary and reports those that count their work as progress.
class StageClock {
 public:
  StageClock(RunSummary& summary, Progress& progress) : summary_(summary), progress_(progress) {}
  // jobs: the counter of the stage's pooled jobs or work items, for progress; none for a stage
  // that counts nothing.
  template <typename Stage>
  auto run(const char* name, const JobCounter* jobs, Stage&& stage) {
    auto start = std::chrono::steady_clock::now();
    platform::CpuTimes before = platform::cpu_times();
    if (jobs != nullptr) progress_.begin(name, *jobs);
    auto finish = [&] {
      if (jobs != nullptr) progress_.end();
      platform::CpuTimes after = platform::cpu_times();
      summary_.stage_seconds.push_back(
          {name, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
           after.children - before.children, after.self - before.self});
      current_ = name;
    };
    if constexpr (std::is_void_v<decltype(stage())>) {
      stage();
      finish();
    } else {
      auto result = stage();
      finish();
      return result;
    }
  }
  const char* last() const { return current_; }

 private:
  RunSummary& summary_;
  Progress& progress_;
  const char* current_ = "";
};

// The outputs a run leaves in the run folder are made under temporary names and moved into
// place together at its end; a run that stops before leaves the earlier run's outputs as they
// were, and says so.
void say_outputs_kept(Run& run) {
  if (platform::entry_kind(run.plan.pg_table_path) != platform::EntryKind::Regular) return;
  run.console.tell(notes::earlier_outputs_kept());
}

// The stages of --core-tree.
constexpr std::string_view kAlignmentStage = "alignments";
constexpr std::string_view kTreeStage = "core tree";

// After an interruption the run stops at the end of the stage it was in: running tools have
// been stopped, their unfinished outputs removed, and finished ones kept for --resume.
bool stop_for_interrupt(Run& run, const StageClock& clock, int& status) {
  int exit_status = run.stop_status.load();
  if (exit_status == 0) return false;
  const std::string name = run.stop_name.load();
  const std::string_view stage = clock.last();
  run.console.tell(
      notes::interrupted(name, stage, stage == kAlignmentStage || stage == kTreeStage));
  say_outputs_kept(run);
  run.summary.ended = notes::ended_interrupted(name);
  status = exit_status;
  return true;
}

// An executor that could not run a stage's jobs at all (its failure line is printed) ends the
// run there.
bool stop_for_executor(Run& run, int& status) {
  if (run.executor.failure().ok()) return false;
  say_outputs_kept(run);
  run.summary.ended = notes::ended_tools_not_run();
  status = kExitFailures;
  return true;
}

void count_searches(RunSummary& summary, const ToolJobCounts& counts) {
  summary.searches_counted = true;
  summary.searches = counts;
}

void count_mmseqs(RunSummary& summary, const MmseqsCounts& counts) {
  count_searches(summary, counts.steps);
  summary.mmseqs = true;
  summary.rechecks = counts.rechecks;
  summary.hit_tables = counts.tables;
  summary.rechecked_queries = counts.rechecked_queries;
  summary.strain_queries = counts.strain_queries;
  summary.distinct_sequences = counts.distinct_sequences;
  summary.mmseqs_proteins = counts.proteins;
}

// Creates the pan-genome table under its temporary name; the table's own name must be free for
// it at the end.
platform::Status create_table(const RunPlan& plan, BufferedWriter& PGfile) {
  if (platform::entry_kind(plan.pg_table_path) == platform::EntryKind::Directory) {
    return platform::Status("create", plan.pg_table_path,
                            std::make_error_code(std::errc::is_a_directory));
  }
  platform::remove_flat_dir(plan.staging_dir);
  if (platform::Status st = platform::make_dirs(plan.staging_dir); !st.ok()) {
    return platform::Status("create", plan.pg_table_path, st.code());
  }
  return PGfile.create(plan.pg_table_staged, plan.pg_table_path);
}

// --core-tree: the alignments, then the tree, into the staging folder (the names of the files
// made there go to tree_files). Returns false when the run was interrupted.
bool core_tree_stages(Run& run, StageClock& clock, int& status,
                      std::vector<std::string>& tree_files) {
  CoreTree tree(run.plan, run.executor, run.console);
  clock.run(kAlignmentStage.data(), &run.executor, [&] { tree.align(); });
  run.summary.core_tree = tree.summary();
  if (stop_for_interrupt(run, clock, status)) return false;
  clock.run(kTreeStage.data(), &run.executor, [&] { tree.infer(); });
  run.summary.core_tree = tree.summary();
  tree_files = tree.written();
  return !stop_for_interrupt(run, clock, status);
}

// Puts the outputs made into the run folder together, or none of them, and ends the run.
int put_in_place(Run& run, bool whole, const std::vector<std::string>& made) {
  whole = put_outputs_in_place(run.plan, run.console, whole, made);
  run.console.say(kMsgDone);
  if (!whole) {
    run.summary.ended = notes::ended_outputs_not_made();
    return kExitFailures;
  }
  run.summary.tables_written = true;
  run.summary.regrouped_written = true;
  run.summary.ended = notes::ended_complete(run.console.failure_seen());
  return run.console.failure_seen() ? kExitFailures : kExitClean;
}

int run_stages(Run& run, Progress& progress) {
  const RunPlan& plan = run.plan;
  Console& console = run.console;
  StageClock clock(run.summary, progress);
  int status = kExitClean;
  console.say(kBanner);

  // PGfile: the pan-genome table, open from here to the end of the grouping stage.
  BufferedWriter PGfile(console, kTagWriteTable, BufferedWriter::kTableBlockBytes);
  if (platform::Status st = create_table(plan, PGfile); !st.ok()) {
    console.fail(kTagCreatePGfile, st);
    run.summary.ended = notes::ended_table_not_created();
    return kExitFailures;
  }
  make_run_folder(console, kDbDir);
  // Told before the databases, so that the user can stop the run before hours of searches.
  if (plan.options.layout == Layout::PerPair &&
      per_pair_file_count(plan.strain_count()) > kManyFiles) {
    console.tell(
        notes::many_pair_files(per_pair_file_count(plan.strain_count()), plan.strain_count()));
  }

  const DatabaseStage databases = clock.run(
      "databases", &run.executor, [&] { return database_stage(plan, run.executor, console); });
  if (stop_for_interrupt(run, clock, status) || stop_for_executor(run, status)) return status;

  writePGheader(PGfile, plan.PGfirstline);
  console.say(strain_list_message(plan.PGfirstline));

  console.say(kMsgSearch);
  const bool packed = plan.options.layout == Layout::Packed;
  // The texts of the strain pairs: a file each, or the strains' packs.
  std::unique_ptr<PairStore> store = make_pair_store(plan.options.layout, plan.PGfirstline);
  // A packed run's hit tables pass through blastout/ between their search and their pack.
  if (!packed || plan.options.search == SearchEngine::Blastp) {
    make_run_folder(console, kBlastoutDir);
  }
  // The hit tables this run made: the later stages read no other.
  PairsMade tables;
  if (plan.options.search == SearchEngine::Mmseqs2) {
    // The progress line names the step the stage is in.
    auto step = [&](const std::string& name) {
      progress.begin(notes::search_step(name), run.executor);
    };
    MmseqsCounts counts = clock.run("search", &run.executor, [&] {
      return mmseqs_search_stage(plan, run.executor, console, databases.built, step, store.get());
    });
    count_mmseqs(run.summary, counts);
    tables = std::move(counts.made);
  } else {
    SearchStage searches = clock.run("search", &run.executor, [&] {
      return search_stage(plan, run.executor, console, databases.built, store.get());
    });
    count_searches(run.summary, searches.counts);
    tables = std::move(searches.tables);
  }
  if (stop_for_interrupt(run, clock, status) || stop_for_executor(run, status)) return status;

  std::optional<LengthTable> lenmaps =
      clock.run("length table", nullptr, [&] { return length_stage(plan, console); });
  if (!lenmaps) {
    say_outputs_kept(run);
    run.summary.ended = notes::ended_strain_unreadable();
    return kExitFailures;
  }
  run.summary.proteins_counted = true;
  if (stop_for_interrupt(run, clock, status)) return status;
  const PairsMade best_hits = clock.run("filter", &run.pool, [&] {
    return filter_stage(plan, *lenmaps, run.pool, console, tables, store.get());
  });
  // The filter alone reads the lengths, an entry for every protein: let go before the pairing.
  lenmaps.reset();
  if (stop_for_interrupt(run, clock, status)) return status;
  if (!packed) make_run_folder(console, kFilter2Dir);
  StepCounter pairing_files;
  PairingCounts pairs = clock.run("pairing", &pairing_files, [&] {
    return pairing_stage(plan, console, best_hits, &pairing_files, store.get(), &run.pool);
  });
  run.summary.pairs_counted = true;
  run.summary.best_hits = pairs.best_hits;
  run.summary.reciprocal_pairs = pairs.pairs;
  run.summary.pairs_missing = pairs.missing.size();
  if (stop_for_interrupt(run, clock, status)) return status;

  StepCounter grouping_files;
  clock.run("grouping", &grouping_files,
            [&] { grouping_stage(plan, PGfile, console, &grouping_files, store.get()); });
  PGfile.close();
  if (stop_for_interrupt(run, clock, status)) return status;
  // A table cut short by a failed write (its failure is reported) is no ground for the
  // regrouped table and the extra outputs: they would look complete and be wrong.
  if (PGfile.failed()) {
    console.say(kMsgDone);
    say_outputs_kept(run);
    run.summary.ended = notes::ended_table_incomplete();
    return kExitFailures;
  }
  const bool regrouped = clock.run("finishing", nullptr, [&] { return regroupPG(plan, console); });
  if (stop_for_interrupt(run, clock, status)) return status;
  // The names of the outputs made under the staging folder. Extra outputs come only from a whole
  // regrouped table.
  std::vector<std::string> made = {kPGTableName};
  if (regrouped) made.push_back(regrouped_table_name(plan.options));
  bool whole = regrouped;
  if (regrouped && !plan.options.no_extras) {
    std::vector<std::string> extras =
        clock.run("extras", nullptr, [&] { return write_extras(plan, console); });
    if (stop_for_interrupt(run, clock, status)) return status;
    whole = extras.size() == std::size(kExtraOutputs);
    made.insert(made.end(), extras.begin(), extras.end());
  }
  if (plan.options.core_tree) {
    if (!regrouped) {
      run.summary.core_tree = notes::core_tree_none(notes::no_regrouped_table());
    } else if (!whole) {
      run.summary.core_tree = notes::core_tree_none(notes::extras_not_all_made());
    } else {
      std::vector<std::string> tree_files;
      if (!core_tree_stages(run, clock, status, tree_files)) return status;
      made.insert(made.end(), tree_files.begin(), tree_files.end());
    }
  }
  // The matrix and the page show everything made before them, the tree included.
  if (whole && !plan.options.no_extras) {
    std::vector<std::string> page = clock.run(
        "report", nullptr, [&] { return write_report(plan, console, run.summary, made); });
    whole = page.size() == std::size(kReportOutputs);
    made.insert(made.end(), page.begin(), page.end());
  }
  return put_in_place(run, whole, made);
}

ProgressMode progress_mode(const Options& options, const Console& console) {
  if (options.quiet) return ProgressMode::Off;
  if (options.progress_seconds > 0) return ProgressMode::Periodic;
  return console.err_is_terminal() ? ProgressMode::Terminal : ProgressMode::Off;
}

std::string joined(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

}  // namespace

int run_main(const std::vector<std::string>& argv, Console& console,
             platform::ProcessRunner& runner) {
  // The Slurm commands run apart from the tools: an interruption stops the tools but still
  // needs scancel and squeue.
  platform::SystemRunner slurm_commands;
  return run_main(argv, console, runner,
                  SlurmAccess{slurm_commands, steady_clock(), platform::executable_path().value()});
}

int run_main(const std::vector<std::string>& argv, Console& console,
             platform::ProcessRunner& runner, const SlurmAccess& slurm_access) {
  CommandLine cl = parse_command_line(argv);
  if (std::holds_alternative<TooFewArguments>(cl)) {
    console.say(kMsgTooFew);
    console.note(notes::usage_hint());
    return kExitUsage;
  }
  if (const auto* task = std::get_if<TaskRequest>(&cl)) {
    return run_slurm_task(task->task_dir, console, runner);
  }
  if (std::holds_alternative<ShowHelp>(cl)) {
    console.say(usage_text());
    return kExitClean;
  }
  if (std::holds_alternative<ShowVersion>(cl)) {
    console.say(std::string("panrbh ") + PANRBH_VERSION);
    return kExitClean;
  }
  if (const auto* bad = std::get_if<BadArguments>(&cl)) {
    console.tell(bad->message);
    console.note(notes::usage_hint());
    return kExitUsage;
  }
  RunRequest& request = std::get<RunRequest>(cl);
  Options& options = request.options;
  if (!request.ignored.empty()) {
    console.tell(notes::ignored_arguments(joined(request.ignored)));
  }

  platform::Result<std::vector<std::string>> listing = platform::list_dir(options.input);
  if (!listing.ok()) {
    console.tell(notes::input_not_listed(options.input, listing.status().code()));
    return kExitFailures;
  }
  // Bad input is refused before the banner, so that nothing is created for it.
  if (platform::Status refusal = check_run_folder(options.input); !refusal.ok()) {
    console.tell(refusal);
    return kExitUsage;
  }
  auto check_start = std::chrono::steady_clock::now();
  double check_cpu = platform::cpu_times().self;
  platform::Result<InputCheck> checked = check_input(options.input, *listing);
  if (!checked.ok()) {
    console.tell(checked.status());
    return kExitUsage;
  }
  // MMseqs2 is looked for before anything is made, as a run without it could search nothing.
  if (options.search == SearchEngine::Mmseqs2) {
    platform::Result<std::string> found = platform::find_program(options.mmseqs);
    if (!found.ok()) {
      console.tell(notes::mmseqs_not_found(options.mmseqs, found.status().code()));
      return kExitFailures;
    }
  }
  if (platform::Status missing = core_tree_tools_missing(options); !missing.ok()) {
    console.tell(missing);
    return kExitUsage;
  }
  // One run at a time in a run folder: two would write each other's tables. The lock goes with
  // the process, however it ends.
  platform::FolderLock lock;
  if (platform::make_dirs(kStateDir).ok() &&
      lock.take(platform::join(kStateDir, "lock")) == platform::FolderLock::Outcome::Busy) {
    console.tell(notes::folder_in_use(lock.holder()));
    return kExitUsage;
  }
  // Before anything else, the outputs of a run killed while it put them in place are completed,
  // so that the run folder holds those of one run.
  if (!complete_interrupted_publication(console)) return kExitFailures;
  // What a killed run left in the tools' temporary folder goes, and so do its grouping's rows.
  static_cast<void>(platform::remove_tree(platform::join(kStateDir, kToolTempDir)));
  static_cast<void>(platform::remove_file(platform::join(kStateDir, kGroupingScratch)));
  RunSummary summary;
  summary.stage_seconds.push_back(
      {"input check",
       std::chrono::duration<double>(std::chrono::steady_clock::now() - check_start).count(), 0,
       platform::cpu_times().self - check_cpu});
  summary.proteins = checked->proteins;
  summary.cores = platform::core_count();
  summary.tools_on_cluster = options.executor == ExecutorKind::Slurm;

  const RunPlan plan =
      make_plan(std::move(options), std::move(*listing), std::move(checked->digests));
  JobPool pool(plan.options.jobs, &console);
  LocalExecutor local(pool, runner);
  std::optional<SlurmExecutor> slurm;
  if (plan.options.executor == ExecutorKind::Slurm) {
    slurm.emplace(
        SlurmSettings{slurm_access.program, platform::current_dir().value(),
                      plan.options.sbatch_args, plan.options.jobs_given ? plan.options.jobs : 0},
        slurm_access.commands, console, slurm_access.clock);
  }
  Executor& executor = slurm ? static_cast<Executor&>(*slurm) : local;
  std::atomic<int> stop_status{0};
  std::atomic<const char*> stop_name{""};
  std::atomic<bool> stopping{false};
  // Made before any other thread, so that every thread of the run leaves the signals to it.
  platform::InterruptWatcher watcher([&](const platform::StopRequest& request, int count) {
    int none = 0;  // the run ends with the status of the first request
    if (stop_status.load() == 0) stop_name.store(request.name);
    stop_status.compare_exchange_strong(none, request.exit_status);
    stopping.store(true);
    // Jobs that wait for a slot are dropped first; the rest are running their tools.
    pool.cancel_waiting();
    // Said before the tools are asked to stop, so it comes before the line that the run's end
    // prints.
    const size_t running = executor.started_total() - executor.finished_total();
    if (count == 1 && running > 0 && slurm) {
      // Queued searches count as unfinished too: what the run waits for is the cluster.
      console.tell(notes::stopping_slurm());
    } else if (count == 1 && running > 0) {
      console.tell(notes::stopping_tools(running));
    }
    // A second request no longer asks the tools to stop: it kills them.
    executor.stop(count > 1);
  });
  Run run{plan, console, pool, executor, summary, stop_status, stop_name};
  int status;
  {
    Progress progress(console, progress_mode(plan.options, console), plan.options.progress_seconds,
                      &stopping);
    status = run_stages(run, progress);
  }
  if (!plan.options.quiet) {
    fill_table_counts(summary, plan);
    summary.exit_status = status;
    std::string text = render_summary(summary);
    text.pop_back();
    console.note(text);
  }
  return status;
}

}  // namespace panrbh
