#include "search/search_stages.h"

#include <utility>

#include "platform/fs.h"
#include "platform/process.h"
#include "run/console.h"
#include "run/context.h"
#include "run/job_pool.h"
#include "run/layout.h"
#include "run/messages.h"

namespace panrbh {

namespace {

// One job: run the tool and wait for it; a failure is one line, the stage goes on.
void start_tool(RunContext& ctx, std::vector<std::string> argv) {
  ctx.pool.start([&ctx, argv = std::move(argv)] {
    platform::ProcessOutcome outcome = ctx.runner.run(argv);
    if (!outcome.ok()) ctx.console.fail("Error: " + outcome.error_text());
  });
}

}  // namespace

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
  for (size_t i = 0; i < ctx.files.size(); ++i) {
    ctx.PGfirstline.push_back(strain_name(ctx.files[i]));
    start_tool(ctx, makeblastdb_argv(ctx, i));
  }
  ctx.pool.wait();
}

void search_stage(RunContext& ctx) {
  const size_t n = ctx.files.size();
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = 0; j < n; ++j) {
      if (j != i) start_tool(ctx, blastp_argv(ctx, i, j));
    }
  }
  ctx.pool.wait();
}

}  // namespace panrbh
