#include "run/run_sequence.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <variant>

#include "core/console.h"
#include "core/finished_outputs.h"
#include "core/job_pool.h"
#include "core/layout.h"
#include "core/messages.h"
#include "core/pg_table.h"
#include "core/run_folders.h"
#include "core/run_plan.h"
#include "core/writer.h"
#include "exec/local_executor.h"
#include "exec/slurm_executor.h"
#include "exec/slurm_task.h"
#include "finish/core_tree.h"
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
#include "run/summary.h"
#include "search/mmseqs_stage.h"
#include "search/search_stages.h"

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

// Times the stages for the closing summary and reports the pooled ones as progress.
class StageClock {
 public:
  StageClock(RunSummary& summary, Progress& progress) : summary_(summary), progress_(progress) {}
  // jobs: the counter of the stage's pooled jobs, for progress; none for a stage of its own.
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
  run.console.note("panrbh: the run did not finish, so " + std::string(kPGTableName) +
                   " and the outputs beside it are still those of an earlier run");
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
  const char* kept = stage == kAlignmentStage || stage == kTreeStage
                         ? "finished alignments are kept"
                         : "finished databases and hit tables are kept";
  run.console.note("panrbh: interrupted by " + name + " during the " + clock.last() + " stage; " +
                   kept + " (run again with --resume to reuse them)");
  say_outputs_kept(run);
  run.summary.ended = "interrupted by " + name;
  status = exit_status;
  return true;
}

// An executor that could not run a stage's jobs at all (its failure line is printed) ends the
// run there.
bool stop_for_executor(Run& run, int& status) {
  if (run.executor.failure().empty()) return false;
  say_outputs_kept(run);
  run.summary.ended = "stopped: the tool jobs could not be run";
  status = kExitFailures;
  return true;
}

void count_searches(RunSummary& summary, const ToolJobCounts& counts) {
  summary.searches_counted = true;
  summary.searches = counts.needed;
  summary.searches_reused = counts.reused;
  summary.searches_run = counts.run;
  summary.searches_failed = counts.failed;
  summary.searches_stopped = counts.stopped;
}

void count_mmseqs(RunSummary& summary, const MmseqsCounts& counts) {
  count_searches(summary, counts.steps);
  summary.mmseqs = true;
  auto tally = [](const ToolJobCounts& c) {
    return RunSummary::Tally{c.needed, c.reused, c.run, c.failed, c.stopped};
  };
  summary.rechecks = tally(counts.rechecks);
  summary.hit_tables = tally(counts.tables);
  summary.rechecked_queries = counts.rechecked_queries;
  summary.strain_queries = counts.strain_queries;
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

// Moves a finished output from the staging folder into the run folder.
void publish(Console& console, const char* tag, const std::string& staged,
             const std::string& final_path) {
  if (platform::Status st = platform::rename_file(staged, final_path); !st.ok()) {
    console.fail(tag, platform::Status(st.operation(), final_path, st.code()));
  }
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
    run.summary.ended = "stopped: the table could not be created";
    return kExitFailures;
  }
  make_run_folder(console, kDbDir);

  clock.run("databases", &run.executor, [&] { database_stage(plan, run.executor, console); });
  if (stop_for_interrupt(run, clock, status) || stop_for_executor(run, status)) return status;

  writePGheader(PGfile, plan.PGfirstline);
  console.say(strain_list_message(plan.PGfirstline));

  console.say(kMsgSearch);
  make_run_folder(console, kBlastoutDir);
  if (plan.options.search == SearchEngine::Mmseqs2) {
    // The progress line names the step the stage is in.
    auto step = [&](const std::string& name) {
      progress.begin("search (" + name + ")", run.executor);
    };
    count_mmseqs(run.summary, clock.run("search", &run.executor, [&] {
      return mmseqs_search_stage(plan, run.executor, console, step);
    }));
  } else {
    count_searches(run.summary, clock.run("search", &run.executor, [&] {
      return search_stage(plan, run.executor, console);
    }));
  }
  if (stop_for_interrupt(run, clock, status) || stop_for_executor(run, status)) return status;

  std::optional<LengthTable> lenmaps =
      clock.run("length table", nullptr, [&] { return length_stage(plan, console); });
  if (!lenmaps) {
    say_outputs_kept(run);
    run.summary.ended = "ended early: a strain file could not be read";
    return kExitFailures;
  }
  run.summary.proteins = lenmaps->size();
  run.summary.proteins_counted = true;
  if (stop_for_interrupt(run, clock, status)) return status;
  clock.run("filter", &run.pool, [&] { filter_stage(plan, *lenmaps, run.pool, console); });
  if (stop_for_interrupt(run, clock, status)) return status;
  make_run_folder(console, kFilter2Dir);
  PairingCounts pairs = clock.run("pairing", nullptr, [&] { return pairing_stage(plan, console); });
  run.summary.pairs_counted = true;
  run.summary.best_hits = pairs.best_hits;
  run.summary.reciprocal_pairs = pairs.pairs;
  if (stop_for_interrupt(run, clock, status)) return status;

  clock.run("grouping", nullptr, [&] { grouping_stage(plan, PGfile, console); });
  PGfile.close();
  if (stop_for_interrupt(run, clock, status)) return status;
  // A table cut short by a failed write (its failure is reported) is no ground for the
  // regrouped table and the extra outputs: they would look complete and be wrong.
  if (PGfile.failed()) {
    console.say(kMsgDone);
    say_outputs_kept(run);
    run.summary.ended = "PG.tab.txt is incomplete, so the regrouped table was not written";
    return kExitFailures;
  }
  const bool regrouped = clock.run("finishing", nullptr, [&] { return regroupPG(plan, console); });
  if (stop_for_interrupt(run, clock, status)) return status;
  // Extra outputs come only from a whole regrouped table.
  std::vector<std::string> extras;
  if (regrouped && !plan.options.no_extras) {
    extras = clock.run("extras", nullptr, [&] { return write_extras(plan, console); });
    if (stop_for_interrupt(run, clock, status)) return status;
  }
  std::vector<std::string> tree_files;
  if (plan.options.core_tree) {
    if (!regrouped) {
      run.summary.core_tree = "none (no regrouped table)";
    } else if (!core_tree_stages(run, clock, status, tree_files)) {
      return status;
    }
  }
  publish(console, kTagWriteTable, plan.pg_table_staged, plan.pg_table_path);
  run.summary.tables_written = true;
  if (regrouped) {
    publish(console, kTagWriteTable, plan.regrouped_table_staged, plan.regrouped_table_path);
    run.summary.regrouped_written = true;
  } else if (platform::entry_kind(plan.regrouped_table_path) == platform::EntryKind::Regular) {
    console.note("panrbh: " + plan.regrouped_table_path +
                 " and the outputs derived from it are still those of an earlier run");
  }
  for (const std::string& name : extras) {
    publish(console, kTagWriteExtras, platform::join(plan.staging_dir, name),
            platform::join(".", name));
  }
  if (plan.options.core_tree && regrouped) {
    // Beside the new tables the tree files are this run's or none: an earlier run's would not
    // match them.
    for (const char* name : kCoreTreeFiles) {
      const std::string final_path = platform::join(".", name);
      if (std::find(tree_files.begin(), tree_files.end(), name) != tree_files.end()) {
        publish(console, kTagCoreTree, platform::join(plan.staging_dir, name), final_path);
      } else {
        static_cast<void>(platform::remove_file(final_path));
      }
    }
  }
  console.say(kMsgDone);
  run.summary.ended = "complete";
  return console.failure_seen() ? kExitFailures : kExitClean;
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
  CommandLine cl = parse_command_line(argv);
  if (std::holds_alternative<TooFewArguments>(cl)) {
    console.say(kMsgTooFew);
    console.note(kUsageHint);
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
    console.note("panrbh: " + bad->message);
    console.note(kUsageHint);
    return kExitUsage;
  }
  RunRequest& request = std::get<RunRequest>(cl);
  Options& options = request.options;
  if (!request.ignored.empty()) {
    console.note("panrbh: ignoring the arguments after the fifth: " + joined(request.ignored) +
                 " (options go before the five arguments)");
  }

  platform::Result<std::vector<std::string>> listing = platform::list_dir(options.input);
  if (!listing.ok()) {
    console.note("panrbh: " + platform::describe("cannot list the input folder", options.input,
                                                 listing.status().code()));
    return kExitFailures;
  }
  // Bad input is refused before the banner, so that nothing is created for it.
  if (platform::same_entry(options.input, ".")) {
    console.note("panrbh: the run folder (the working directory) is the input folder " +
                 options.input +
                 "; start panrbh in another folder, since every file of the input folder is "
                 "taken as a strain; nothing was created.");
    return kExitUsage;
  }
  auto check_start = std::chrono::steady_clock::now();
  double check_cpu = platform::cpu_times().self;
  InputCheck checked = check_input(options.input, *listing);
  if (!checked.refusal.empty()) {
    console.note(checked.refusal);
    return kExitUsage;
  }
  // MMseqs2 is looked for before anything is made, as a run without it could search nothing.
  if (options.search == SearchEngine::Mmseqs2) {
    platform::Result<std::string> found = platform::find_program(options.mmseqs);
    if (!found.ok()) {
      console.note("panrbh: --search mmseqs2: cannot find MMseqs2 as \"" + options.mmseqs + "\" (" +
                   platform::error_text(found.status().code()) +
                   "); install it (Debian package mmseqs2) or give its path with --mmseqs PATH. "
                   "Nothing was searched.");
      return kExitFailures;
    }
  }
  if (std::string missing = core_tree_tools_missing(options); !missing.empty()) {
    console.note(missing);
    return kExitUsage;
  }
  // One run at a time in a run folder: two would write each other's tables. The lock goes with
  // the process, however it ends.
  platform::FolderLock lock;
  if (platform::make_dirs(kStateDir).ok() &&
      lock.take(platform::join(kStateDir, "lock")) == platform::FolderLock::Outcome::Busy) {
    console.note("panrbh: another panrbh run is using this folder (pid " +
                 (lock.holder().empty() ? std::string("unknown") : lock.holder()) +
                 "); wait for it to end, or start this run in another folder.");
    return kExitUsage;
  }
  RunSummary summary;
  summary.stage_seconds.push_back(
      {"input check",
       std::chrono::duration<double>(std::chrono::steady_clock::now() - check_start).count(), 0,
       platform::cpu_times().self - check_cpu});
  summary.cores = platform::core_count();
  summary.tools_on_cluster = options.executor == ExecutorKind::Slurm;

  const RunPlan plan =
      make_plan(std::move(options), std::move(*listing), std::move(checked.digests));
  JobPool pool(plan.options.jobs, &console);
  LocalExecutor local(pool, runner);
  // The Slurm commands run apart from the tools: an interruption stops the tools but still
  // needs scancel and squeue.
  platform::SystemRunner slurm_commands;
  std::optional<SlurmExecutor> slurm;
  if (plan.options.executor == ExecutorKind::Slurm) {
    slurm.emplace(
        SlurmSettings{platform::executable_path(), platform::current_dir(),
                      plan.options.sbatch_args, plan.options.jobs_given ? plan.options.jobs : 0},
        slurm_commands, console);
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
      console.note(
          "panrbh: stopping: cancelling the run's Slurm tasks and waiting until the queue lists "
          "none of them (press Ctrl-C again to kill them)");
    } else if (count == 1 && running > 0) {
      console.note("panrbh: stopping: waiting for " + std::to_string(running) +
                   (running == 1 ? " tool" : " tools") +
                   " to end (press Ctrl-C again to kill them)");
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
