#include "run/run_sequence.h"

#include <string>
#include <variant>

#include "finish/extras.h"
#include "grouping/pg_table.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "run/cli.h"
#include "run/console.h"
#include "run/context.h"
#include "run/job_pool.h"
#include "run/layout.h"
#include "run/run_folders.h"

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

int run_stages(RunContext& ctx) {
  Console& console = ctx.console;
  console.say(kBanner);

  if (int err = ctx.PGfile.create(kPGTablePath, &console); err != 0) {
    console.fail("createPGfileErr: " + platform::describe("create", kPGTablePath, err));
    return kExitFailures;
  }
  make_run_folder(console, kDbDir);

  console.say(kMsgDatabases);
  for (const std::string& entry : ctx.files) ctx.PGfirstline.push_back(strain_name(entry));

  writePGheader(ctx.PGfile, ctx.PGfirstline);
  console.say(strain_list_message(ctx.PGfirstline));

  console.say(kMsgSearch);
  make_run_folder(console, kBlastoutDir);

  make_run_folder(console, kFilter1Dir);
  make_run_folder(console, kFilter2Dir);

  ctx.PGfile.close();
  if (!ctx.args.no_extras) write_extras(ctx);
  console.say(kMsgDone);
  return finish_status(ctx);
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

  JobPool pool(args.jobs, &console);
  RunContext ctx(args, console, pool, runner);
  ctx.files = std::move(listing.names);
  return run_stages(ctx);
}

}  // namespace panrbh
