#include "grouping/stage_harness.h"

#include <fcntl.h>
#include <unistd.h>

#include "finish/regroup.h"
#include "grouping/grouping.h"
#include "grouping/pg_table.h"
#include "platform/process.h"
#include "run/cli.h"
#include "run/console.h"
#include "run/context.h"
#include "run/job_pool.h"
#include "run/layout.h"
#include "support/scratch.h"

namespace panrbh::testing {

namespace {
struct NoTools : platform::ProcessRunner {
  platform::ProcessOutcome run(const std::vector<std::string>& argv) override {
    return {platform::ProcessOutcome::Kind::StartFailed, 1, argv.at(0)};
  }
};
}  // namespace

StageOutput run_grouping_stage(const ModelInput& input, bool regroup,
                               const std::function<void(const std::string&)>& prepare) {
  ScratchDir dir;
  make_dir(dir / "in");
  make_dir(dir / "filter2");
  Args args;
  args.input = dir / "in";
  args.identity_text = "30";
  args.coverage_text = "50";
  for (size_t i = 0; i < input.strains.size(); ++i) {
    if (input.fasta[i]) write_file(dir / ("in/" + input.strains[i] + ".fasta"), *input.fasta[i]);
  }
  for (const auto& [key, bytes] : input.pairing) {
    write_file(
        dir / ("filter2/" + pairing_file_name(input.strains[key.first], input.strains[key.second])),
        bytes);
  }

  if (prepare) prepare(dir.path());

  StageOutput out;
  int console_fd = ::open((dir / "console.txt").c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0666);
  {
    WorkingDir cwd(dir.path());
    Console console(console_fd, console_fd);
    JobPool pool(1, &console);
    NoTools runner;
    RunContext ctx(args, console, pool, runner);
    for (const std::string& s : input.strains) {
      ctx.files.push_back(s + ".fasta");
      ctx.PGfirstline.push_back(s);
    }
    ctx.PGfile.create(kPGTablePath, &console);
    writePGheader(ctx.PGfile, ctx.PGfirstline);
    grouping_stage(ctx);
    ctx.PGfile.close();
    if (regroup) regroupPG(ctx);
  }
  ::close(console_fd);

  out.table = read_file(dir / "PG.tab.txt");
  if (regroup) out.regrouped = read_file(dir / "PG_30_50.txt");
  out.console = read_file(dir / "console.txt");
  out.filter2 = list(dir / "filter2");
  for (size_t i = 0; i < input.strains.size(); ++i) {
    for (size_t j = i + 1; j < input.strains.size(); ++j) {
      std::string path = dir / ("filter2/" + pairing_file_name(input.strains[i], input.strains[j]));
      if (exists(path)) out.pairing[{static_cast<int>(i), static_cast<int>(j)}] = read_file(path);
    }
  }
  return out;
}

}  // namespace panrbh::testing
