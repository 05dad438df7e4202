#include "search/search_stages.h"

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>
#include <utility>

#include "platform/fs.h"
#include "platform/process.h"
#include "run/console.h"
#include "run/context.h"
#include "run/job_pool.h"
#include "run/layout.h"
#include "run/messages.h"
#include "search/finished_outputs.h"

namespace panrbh {

namespace {

// Position of "-in"'s value in makeblastdb's argument vector.
constexpr size_t kMakeblastdbInArg = 2;

// A strain file whose path BLAST+ would split (a blank or a double quote in the input folder's
// path or in the entry's name) reaches makeblastdb through a link of a plain name beside the
// database in the making. Returns the link's path, or an empty text when none is needed or it
// cannot be made (the tool then gets the path itself and reports what it makes of it).
std::string strain_file_link(const std::string& path, const ToolOutput& out) {
  if (!blast_splits(path)) return {};
  std::string target = path;
  if (target.empty() || target.front() != platform::kSeparator) {
    target = platform::join(platform::current_dir(), target);
  }
  std::string link = out.temp_path.substr(0, out.temp_path.rfind(platform::kSeparator)) + ".fasta";
  platform::remove_file(link);
  if (::symlink(target.c_str(), link.c_str()) != 0) return {};
  return link;
}

// A terminal's Ctrl-C reaches the tools as well as the run, and a tool may die of it before the
// run has taken the same signal. So a tool killed by SIGINT or SIGTERM gives the run a moment to
// record its own interruption before its end counts as a failure.
bool stopped_by_interruption(const RunContext& ctx, const platform::ProcessOutcome& outcome) {
  if (ctx.interrupted.load() != 0) return true;
  if (outcome.kind != platform::ProcessOutcome::Kind::Signaled ||
      (outcome.code != SIGINT && outcome.code != SIGTERM)) {
    return false;
  }
  for (int i = 0; i < 100 && ctx.interrupted.load() == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return ctx.interrupted.load() != 0;
}

// One job: run the tool into its temporary output and move that into place when the tool exits
// with status 0. A failure is one line and the stage goes on; a tool stopped by an interruption
// leaves nothing behind and says nothing.
void start_tool(RunContext& ctx, std::vector<std::string> argv, size_t out_arg, ToolOutput out) {
  if (ctx.args.resume && is_finished(out)) {
    if (out.kind == ToolOutput::Kind::HitTable) ++ctx.summary.searches_reused;
    return;
  }
  argv[out_arg] = out.temp_path;
  ctx.pool.start([&ctx, argv = std::move(argv), out = std::move(out)] {
    if (ctx.interrupted.load() != 0) return;
    std::string link;
    platform::ProcessOutcome outcome;
    if (out.kind == ToolOutput::Kind::Database) {
      platform::make_dirs(out.temp_path.substr(0, out.temp_path.rfind(platform::kSeparator)));
      link = strain_file_link(argv[kMakeblastdbInArg], out);
    }
    if (link.empty()) {
      outcome = ctx.runner.run(argv);
    } else {
      std::vector<std::string> linked = argv;
      linked[kMakeblastdbInArg] = link;
      outcome = ctx.runner.run(linked);
      platform::remove_file(link);
    }
    const bool search = out.kind == ToolOutput::Kind::HitTable;
    if (!outcome.ok() && stopped_by_interruption(ctx, outcome)) {
      discard(out, false);
      if (search && outcome.kind != platform::ProcessOutcome::Kind::StartFailed) {
        ++ctx.summary.searches_stopped;
      }
      return;
    }
    if (search) ++ctx.summary.searches_run;
    std::string err = outcome.ok() ? promote(out) : outcome.error_text();
    if (err.empty()) return;
    if (!outcome.ok()) discard(out, true);
    if (search) ++ctx.summary.searches_failed;
    ctx.console.fail("Error: " + err);
  });
}

}  // namespace

// Positions of "-out"'s value in the two argument vectors.
constexpr size_t kMakeblastdbOutArg = 6;
constexpr size_t kBlastpOutArg = 6;

std::vector<std::string> makeblastdb_argv(const RunContext& ctx, size_t entry) {
  return {ctx.args.makeblastdb,
          "-in",
          input_path(ctx.args.input, ctx.files[entry]),
          "-dbtype",
          "prot",
          "-out",
          db_path(ctx.PGfirstline[entry])};
}

std::vector<std::string> blastp_argv(const RunContext& ctx, size_t query, size_t subject) {
  return {ctx.args.blastp,
          "-db",
          db_path(ctx.PGfirstline[subject]),
          "-query",
          input_path(ctx.args.input, ctx.files[query]),
          "-out",
          platform::join(kBlastoutDir,
                         hit_table_name(ctx.PGfirstline[query], ctx.PGfirstline[subject])),
          "-outfmt",
          "6",
          "-evalue",
          "1e-3"};
}

void database_stage(RunContext& ctx) {
  ctx.console.say(kMsgDatabases);
  if (std::string err = prepare_state_dirs(true); !err.empty()) ctx.console.fail("Error: " + err);
  for (size_t i = 0; i < ctx.files.size(); ++i) {
    ctx.PGfirstline.push_back(strain_name(ctx.files[i]));
    std::vector<std::string> argv = makeblastdb_argv(ctx, i);
    std::string record = make_record(argv, {input_path(ctx.args.input, ctx.files[i])});
    start_tool(ctx, std::move(argv), kMakeblastdbOutArg,
               database_output(ctx.PGfirstline[i], record));
  }
  ctx.pool.wait();
}

void search_stage(RunContext& ctx) {
  if (std::string err = prepare_state_dirs(false); !err.empty()) ctx.console.fail("Error: " + err);
  const size_t n = ctx.files.size();
  ctx.summary.searches_counted = true;
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = 0; j < n; ++j) {
      if (j == i) continue;
      std::vector<std::string> argv = blastp_argv(ctx, i, j);
      std::string record = make_record(argv, {input_path(ctx.args.input, ctx.files[i]),
                                              input_path(ctx.args.input, ctx.files[j])});
      ++ctx.summary.searches;
      start_tool(ctx, std::move(argv), kBlastpOutArg,
                 hit_table_output(hit_table_name(ctx.PGfirstline[i], ctx.PGfirstline[j]), record));
    }
  }
  ctx.pool.wait();
}

}  // namespace panrbh
