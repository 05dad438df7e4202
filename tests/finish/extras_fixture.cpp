#include "finish/extras_fixture.h"

#include <fcntl.h>
#include <unistd.h>

#include "finish/extras.h"
#include "platform/process.h"
#include "run/cli.h"
#include "run/console.h"
#include "run/context.h"
#include "run/job_pool.h"

namespace panrbh::testing {

void run_extras(ExtrasRun& r, const std::vector<std::pair<std::string, std::string>>& fasta,
                const char* table) {
  make_dir(r.in());
  make_dir(r.run());
  for (const auto& [name, content] : fasta) write_file(r.in() + "/" + name, content);
  if (table != nullptr) write_file(r.run() + "/PG_50_70.txt", table);

  Args args;
  args.input = r.in();
  args.identity_text = "50";
  args.coverage_text = "70";
  write_file(r.dir / "out.log", "");
  write_file(r.dir / "err.log", "");
  int out_fd = ::open((r.dir / "out.log").c_str(), O_WRONLY | O_APPEND);
  int err_fd = ::open((r.dir / "err.log").c_str(), O_WRONLY | O_APPEND);
  {
    Console console(out_fd, err_fd);
    JobPool pool(1, &console);
    platform::SpawnRunner runner;
    RunContext ctx(args, console, pool, runner);
    for (const std::string& name : list(r.in())) ctx.files.push_back(name);
    WorkingDir cwd(r.run());
    write_extras(ctx);
  }
  ::close(out_fd);
  ::close(err_fd);
  r.out = read_file(r.dir / "out.log");
  r.err = read_file(r.dir / "err.log");
}

std::string python_csv_rows(const std::string& path, char delimiter) {
  static const char* kScript =
      "import csv, sys\n"
      "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
      "    rows = list(csv.reader(f, delimiter=sys.argv[2]))\n"
      "sys.stdout.buffer.write(''.join('|'.join(r) + '\\n' for r in rows).encode('utf-8'))\n";
  RunResult res = run_program({"python3", "-c", kScript, path, std::string(1, delimiter)}, ".");
  if (res.status != 0) return "python3 failed: " + res.err;
  return res.out;
}

}  // namespace panrbh::testing
