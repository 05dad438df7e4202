#include "run/run_sequence.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <string>
#include <type_traits>
#include <variant>

#include "finish/extras.h"
#include "finish/regroup.h"
#include "grouping/grouping.h"
#include "grouping/pg_table.h"
#include "pairing/filter1.h"
#include "pairing/filter2.h"
#include "pairing/lengths.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "run/cli.h"
#include "run/console.h"
#include "run/context.h"
#include "run/job_pool.h"
#include "run/layout.h"
#include "run/progress.h"
#include "run/run_folders.h"
#include "run/summary.h"
#include "search/input_check.h"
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

int finish_status(const RunContext& ctx) {
  return ctx.console.failure_seen() ? kExitFailures : kExitClean;
}

// User and system time of this process, or of its children that have ended and been waited for.
double cpu_seconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Times the stages for the closing summary and reports the pooled ones as progress.
class StageClock {
 public:
  StageClock(RunContext& ctx, Progress& progress) : ctx_(ctx), progress_(progress) {}
  template <typename Stage>
  auto run(const char* name, bool pooled, Stage&& stage) {
    auto start = std::chrono::steady_clock::now();
    double tools_before = cpu_seconds(RUSAGE_CHILDREN);
    double own_before = cpu_seconds(RUSAGE_SELF);
    if (pooled) progress_.begin(name);
    auto finish = [&] {
      if (pooled) progress_.end();
      ctx_.summary.stage_seconds.push_back(
          {name, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
           cpu_seconds(RUSAGE_CHILDREN) - tools_before, cpu_seconds(RUSAGE_SELF) - own_before});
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
  RunContext& ctx_;
  Progress& progress_;
  const char* current_ = "";
};

// After an interruption the run stops at the end of the stage it was in: running tools have
// been stopped, their unfinished outputs removed, and finished ones kept for --resume.
bool stop_for_interrupt(RunContext& ctx, const StageClock& clock, int& status) {
  int sig = ctx.interrupted.load();
  if (sig == 0) return false;
  ctx.console.note(std::string("panrbh: interrupted by ") + (sig == SIGINT ? "SIGINT" : "SIGTERM") +
                   " during the " + clock.last() +
                   " stage; finished databases and hit tables are kept (run again with --resume "
                   "to reuse them)");
  ctx.summary.ended = std::string("interrupted by ") + (sig == SIGINT ? "SIGINT" : "SIGTERM");
  status = 128 + sig;
  return true;
}

int run_stages(RunContext& ctx, Progress& progress) {
  Console& console = ctx.console;
  StageClock clock(ctx, progress);
  int status = kExitClean;
  console.say(kBanner);

  if (int err = ctx.PGfile.create(kPGTablePath, &console); err != 0) {
    console.fail("createPGfileErr: " + platform::describe("create", kPGTablePath, err));
    ctx.summary.ended = "stopped: the table could not be created";
    return kExitFailures;
  }
  make_run_folder(console, kDbDir);

  clock.run("databases", true, [&] { database_stage(ctx); });
  if (stop_for_interrupt(ctx, clock, status)) return status;

  writePGheader(ctx.PGfile, ctx.PGfirstline);
  console.say(strain_list_message(ctx.PGfirstline));

  console.say(kMsgSearch);
  make_run_folder(console, kBlastoutDir);
  clock.run("search", true, [&] { search_stage(ctx); });
  if (stop_for_interrupt(ctx, clock, status)) return status;

  if (!clock.run("length table", false, [&] { return length_stage(ctx); })) {
    ctx.PGfile.close();
    ctx.summary.ended = "ended early: a strain file could not be read";
    return kExitFailures;
  }
  ctx.summary.proteins = ctx.lenmaps.size();
  ctx.summary.proteins_counted = true;
  if (stop_for_interrupt(ctx, clock, status)) return status;
  clock.run("filter", true, [&] { filter_stage(ctx); });
  if (stop_for_interrupt(ctx, clock, status)) return status;
  make_run_folder(console, kFilter2Dir);
  clock.run("pairing", false, [&] { pairing_stage(ctx); });
  if (stop_for_interrupt(ctx, clock, status)) return status;

  clock.run("grouping", false, [&] { grouping_stage(ctx); });
  ctx.PGfile.close();
  if (stop_for_interrupt(ctx, clock, status)) return status;
  // A table cut short by a failed write (its failure is reported) is no ground for the
  // regrouped table and the extra outputs: they would look complete and be wrong.
  if (ctx.PGfile.write_failed()) {
    console.say(kMsgDone);
    ctx.summary.ended = "PG.tab.txt is incomplete, so the regrouped table was not written";
    return kExitFailures;
  }
  clock.run("finishing", false, [&] { regroupPG(ctx); });
  ctx.summary.tables_written = true;
  if (stop_for_interrupt(ctx, clock, status)) return status;
  if (!ctx.args.no_extras) clock.run("extras", false, [&] { write_extras(ctx); });
  console.say(kMsgDone);
  ctx.summary.ended = "complete";
  return finish_status(ctx);
}

ProgressMode progress_mode(const Args& args, const Console& console) {
  if (args.quiet) return ProgressMode::Off;
  if (args.progress_seconds > 0) return ProgressMode::Periodic;
  return isatty(console.err_fd()) ? ProgressMode::Terminal : ProgressMode::Off;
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
  const Args& args = std::get<RunRequest>(cl).args;

  platform::Listing listing = platform::list_dir(args.input);
  if (!listing.ok) {
    console.note("panrbh: " +
                 platform::describe("cannot list the input folder", args.input, listing.err));
    return kExitFailures;
  }
  // Bad input is refused before the banner, so that nothing is created for it.
  auto check_start = std::chrono::steady_clock::now();
  double check_cpu = cpu_seconds(RUSAGE_SELF);
  if (std::string refusal = check_input(args.input, listing.names); !refusal.empty()) {
    console.note(refusal);
    return kExitUsage;
  }
  RunSummary::StageTime check_time{
      "input check",
      std::chrono::duration<double>(std::chrono::steady_clock::now() - check_start).count(), 0,
      cpu_seconds(RUSAGE_SELF) - check_cpu};

  JobPool pool(args.jobs, &console);
  RunContext ctx(args, console, pool, runner);
  ctx.files = std::move(listing.names);
  ctx.summary.cores = static_cast<int>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
  ctx.summary.stage_seconds.push_back(check_time);
  // Made before any other thread, so that every thread of the run leaves the signals to it.
  platform::InterruptWatcher watcher([&ctx, &pool, &runner](int sig, int count) {
    int first = 0;  // the run ends with the status of the first request
    ctx.interrupted.compare_exchange_strong(first, sig);
    pool.cancel_waiting();
    // A second request no longer asks the tools to stop: it kills them.
    runner.signal_all(count == 1 ? SIGTERM : SIGKILL);
  });
  int status;
  {
    Progress progress(console, pool, progress_mode(args, console), args.progress_seconds);
    status = run_stages(ctx, progress);
  }
  if (!args.quiet) {
    fill_table_counts(ctx);
    ctx.summary.exit_status = status;
    std::string text = render_summary(ctx.summary);
    text.pop_back();
    console.note(text);
  }
  return status;
}

}  // namespace panrbh
