// How many tools run at once: a stand-in tool appends its start and end times to a log, and the
// log of a whole stage shows the largest overlap and that every tool ended before the stage
// returned.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <sstream>

#include "platform/process.h"
#include "search/search_stages.h"
#include "support/run_rig.h"

namespace panrbh::testing {
namespace {

struct Log {
  size_t starts = 0;
  size_t ends = 0;
  size_t most_at_once = 0;
};

Log read_log(const std::string& path) {
  std::vector<std::pair<long long, int>> events;  // time, +1 start / -1 end
  std::istringstream in(exists(path) ? read_file(path) : std::string());
  std::string kind;
  long long time = 0;
  Log log;
  while (in >> kind >> time) {
    bool start = kind == "start";
    (start ? log.starts : log.ends)++;
    events.emplace_back(time, start ? 1 : -1);
  }
  // At equal times an end counts first, so the overlap is never overstated.
  std::sort(events.begin(), events.end());
  long long running = 0;
  for (const auto& e : events) {
    running += e.second;
    log.most_at_once = std::max(log.most_at_once, static_cast<size_t>(running));
  }
  return log;
}

struct OverlapCase {
  std::string name;
  size_t strains;
  int jobs;
  bool search;  // the search stage, else the database stage
  size_t most_at_once;
};
void PrintTo(const OverlapCase& c, std::ostream* os) {
  *os << c.name;
}

class ToolOverlap : public ::testing::TestWithParam<OverlapCase> {};

TEST_P(ToolOverlap, AtMostTheSlotsAndAllEndedOnReturn) {
  const OverlapCase& c = GetParam();
  ScratchDir dir;
  const std::string log = dir / "tool.log";
  write_script(
      dir / "tool",
      "#!/bin/sh\necho \"start $(date +%s%N)\" >> '" + log +
          "'\nsleep 0.4\nfor a in \"$@\"; do [ \"$prev\" = -out ] && : > \"$a\"; prev=$a; done\n"
          "echo \"end $(date +%s%N)\" >> '" +
          log + "'\n");
  platform::SystemRunner runner;
  RunRig rig(rig_options("in", c.jobs, dir / "tool", dir / "tool"), &runner);
  make_dir(rig.run_dir() + "/db");
  make_dir(rig.run_dir() + "/blastout");
  for (size_t i = 0; i < c.strains; ++i) rig.add_entry("S" + std::to_string(i) + ".fasta");
  size_t expected_calls = c.strains;
  if (c.search) {
    search_stage(rig.plan(), rig.executor(), rig.console(), std::vector<bool>(c.strains, true));
    expected_calls = c.strains * (c.strains - 1);
  } else {
    database_stage(rig.plan(), rig.executor(), rig.console());
  }
  // Read at once: a tool still running now would be missing its end line.
  Log seen = read_log(log);
  EXPECT_EQ(seen.starts, expected_calls);
  EXPECT_EQ(seen.ends, expected_calls);
  EXPECT_EQ(seen.most_at_once, c.most_at_once);
  EXPECT_EQ(rig.out_lines_starting("Error: "), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Search, ToolOverlap,
                         ::testing::Values(OverlapCase{"search_default", 4, 3, true, 3},
                                           OverlapCase{"search_jobs_1", 3, 1, true, 1},
                                           OverlapCase{"search_jobs_5", 4, 5, true, 5},
                                           OverlapCase{"databases_default", 5, 3, false, 3}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace panrbh::testing
