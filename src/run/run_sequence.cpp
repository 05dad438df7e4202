#include "run/run_sequence.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

#include "core/console.h"
#include "core/job_pool.h"
#include "core/layout.h"
#include "core/messages.h"
#include "core/pg_table.h"
#include "core/run_folders.h"
#include "core/run_plan.h"
#include "core/writer.h"
#include "exec/local_executor.h"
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
  // The first interrupting signal (SIGINT, SIGTERM), or 0.
  const std::atomic<int>& interrupted;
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

const char* signal_name(int sig) {
  return sig == SIGINT ? "SIGINT" : "SIGTERM";
}

// After an interruption the run stops at the end of the stage it was in: running tools have
// been stopped, their unfinished outputs removed, and finished ones kept for --resume.
bool stop_for_interrupt(Run& run, const StageClock& clock, int& status) {
  int sig = run.interrupted.load();
  if (sig == 0) return false;
  run.console.note(std::string("panrbh: interrupted by ") + signal_name(sig) + " during the " +
                   clock.last() +
                   " stage; finished databases and hit tables are kept (run again with --resume "
                   "to reuse them)");
  run.summary.ended = std::string("interrupted by ") + signal_name(sig);
  status = 128 + sig;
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

int run_stages(Run& run, Progress& progress) {
  const RunPlan& plan = run.plan;
  Console& console = run.console;
  StageClock clock(run.summary, progress);
  int status = kExitClean;
  console.say(kBanner);

  // PGfile: the pan-genome table, open from here to the end of the grouping stage.
  BufferedWriter PGfile(console, kTagWriteTable, BufferedWriter::kTableBlockBytes);
  if (platform::Status st = PGfile.create(plan.pg_table_path); !st.ok()) {
    console.fail(kTagCreatePGfile, st);
    run.summary.ended = "stopped: the table could not be created";
    return kExitFailures;
  }
  make_run_folder(console, kDbDir);

  clock.run("databases", &run.executor, [&] { database_stage(plan, run.executor, console); });
  if (stop_for_interrupt(run, clock, status)) return status;

  writePGheader(PGfile, plan.PGfirstline);
  console.say(strain_list_message(plan.PGfirstline));

  console.say(kMsgSearch);
  make_run_folder(console, kBlastoutDir);
  count_searches(run.summary, clock.run("search", &run.executor,
                                        [&] { return search_stage(plan, run.executor, console); }));
  if (stop_for_interrupt(run, clock, status)) return status;

  std::optional<LengthTable> lenmaps =
      clock.run("length table", nullptr, [&] { return length_stage(plan, console); });
  if (!lenmaps) {
    PGfile.close();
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
    run.summary.ended = "PG.tab.txt is incomplete, so the regrouped table was not written";
    return kExitFailures;
  }
  clock.run("finishing", nullptr, [&] { regroupPG(plan, console); });
  run.summary.tables_written = true;
  if (stop_for_interrupt(run, clock, status)) return status;
  if (!plan.options.no_extras) clock.run("extras", nullptr, [&] { write_extras(plan, console); });
  console.say(kMsgDone);
  run.summary.ended = "complete";
  return console.failure_seen() ? kExitFailures : kExitClean;
}

ProgressMode progress_mode(const Options& options, const Console& console) {
  if (options.quiet) return ProgressMode::Off;
  if (options.progress_seconds > 0) return ProgressMode::Periodic;
  return console.err_is_terminal() ? ProgressMode::Terminal : ProgressMode::Off;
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
  Options& options = std::get<RunRequest>(cl).options;

  platform::Result<std::vector<std::string>> listing = platform::list_dir(options.input);
  if (!listing.ok()) {
    console.note("panrbh: " + platform::describe("cannot list the input folder", options.input,
                                                 listing.status().code()));
    return kExitFailures;
  }
  // Bad input is refused before the banner, so that nothing is created for it.
  auto check_start = std::chrono::steady_clock::now();
  double check_cpu = platform::cpu_times().self;
  if (std::string refusal = check_input(options.input, *listing); !refusal.empty()) {
    console.note(refusal);
    return kExitUsage;
  }
  RunSummary summary;
  summary.stage_seconds.push_back(
      {"input check",
       std::chrono::duration<double>(std::chrono::steady_clock::now() - check_start).count(), 0,
       platform::cpu_times().self - check_cpu});
  summary.cores = platform::core_count();

  const RunPlan plan = make_plan(std::move(options), std::move(*listing));
  JobPool pool(plan.options.jobs, &console);
  LocalExecutor executor(pool, runner);
  std::atomic<int> interrupted{0};
  // Made before any other thread, so that every thread of the run leaves the signals to it.
  platform::InterruptWatcher watcher([&interrupted, &pool, &executor](int sig, int count) {
    int first = 0;  // the run ends with the status of the first request
    interrupted.compare_exchange_strong(first, sig);
    pool.cancel_waiting();
    // A second request no longer asks the tools to stop: it kills them.
    executor.stop(count > 1);
  });
  Run run{plan, console, pool, executor, summary, interrupted};
  int status;
  {
    Progress progress(console, progress_mode(plan.options, console), plan.options.progress_seconds);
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
