// --resume: a run killed halfway and started again runs only the searches that have no finished
// hit table, and ends with the tables of an uninterrupted run; a changed strain file or tool runs
// again what it touches; without --resume everything runs again. Real BLAST+ tools on tiny3,
// behind the stand-in wrapper that logs each call.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "cli/launch.h"

namespace panrbh::testing {
namespace {

const std::vector<std::string> kTables = {"PG.tab.txt", "PG_50_70.txt"};

// Runs panrbh to its end in rig's run folder with a fresh tool log; returns the exit status.
int run_to_end(const ToolRig& rig, const std::string& mode,
               const std::vector<std::string>& options = {}, const std::string& blastp = "") {
  write_file(rig.log(), "");
  LaunchOptions opt;
  opt.args = rig.args(options);
  if (!blastp.empty()) opt.args[opt.args.size() - 3] = blastp;
  opt.cwd = rig.run();
  opt.env = rig.env(mode);
  opt.out_path = rig.path("out.txt");
  opt.err_path = rig.path("err.txt");
  Launched run(opt);
  return run.wait();
}

// The hit table named by the -out argument of each logged call ("blastout/A.vs.B.out"), sorted.
std::vector<std::string> outputs(const std::vector<std::string>& calls) {
  std::vector<std::string> names;
  for (const std::string& call : calls) {
    size_t at = call.find(" -out .panrbh/partial/");
    EXPECT_NE(at, std::string::npos) << call;
    size_t from = at + std::string(" -out .panrbh/partial/").size();
    names.push_back(call.substr(from, call.find(' ', from) - from));
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> all_searches() {
  return {"BuchBp.vs.BuchCc.out", "BuchBp.vs.BuchSg.out", "BuchCc.vs.BuchBp.out",
          "BuchCc.vs.BuchSg.out", "BuchSg.vs.BuchBp.out", "BuchSg.vs.BuchCc.out"};
}

void expect_same_tables(const ToolRig& a, const ToolRig& b) {
  for (const std::string& table : kTables) {
    EXPECT_EQ(read_file(a.run() + "/" + table), read_file(b.run() + "/" + table)) << table;
  }
}

TEST(Resume, AKilledRunResumedRunsOnlyTheMissingSearchesAndEndsWithTheSameTables) {
  ToolRig whole;
  ASSERT_EQ(run_to_end(whole, "real"), 0) << read_file(whole.path("err.txt"));

  // One search at a time; the fourth kills the run and is left to finish as an orphan.
  ToolRig rig;
  ASSERT_EQ(run_to_end(rig, "kill-run:4", {"--jobs", "1"}), 128 + SIGKILL);
  const std::vector<pid_t> tools = rig.pids();
  ASSERT_TRUE(
      wait_until([&] { return std::none_of(tools.begin(), tools.end(), process_alive); }, 60));
  const std::vector<std::string> finished = list(rig.run() + "/.panrbh/done/blastout");
  ASSERT_EQ(finished.size(), 3u);
  EXPECT_EQ(list(rig.run() + "/blastout"), finished);

  ASSERT_EQ(run_to_end(rig, "real", {"--resume"}), 0) << read_file(rig.path("err.txt"));
  EXPECT_EQ(rig.calls("makeblastdb").size(), 0u);
  std::vector<std::string> missing;
  for (const std::string& name : all_searches()) {
    if (!std::binary_search(finished.begin(), finished.end(), name)) missing.push_back(name);
  }
  EXPECT_EQ(outputs(rig.calls("blastp")), missing);
  expect_same_tables(whole, rig);
  EXPECT_EQ(list(rig.run() + "/.panrbh/partial"), std::vector<std::string>{});
  EXPECT_NE(
      read_file(rig.path("err.txt")).find("  searches: 6 needed, 3 run, 3 reused, 0 failed\n"),
      std::string::npos)
      << read_file(rig.path("err.txt"));
}

TEST(Resume, AChangedStrainFileOrToolRunsAgainWhatItTouches) {
  ToolRig rig;
  ASSERT_EQ(run_to_end(rig, "real"), 0) << read_file(rig.path("err.txt"));
  std::map<std::string, std::string> tables;
  for (const std::string& table : kTables) tables[table] = read_file(rig.run() + "/" + table);

  // Nothing changed: nothing runs.
  ASSERT_EQ(run_to_end(rig, "real", {"--resume"}), 0);
  EXPECT_EQ(rig.calls("makeblastdb").size() + rig.calls("blastp").size(), 0u);

  // A new modification time, the same bytes: its database and its four searches run again.
  const std::string changed = rig.input() + "/BuchCc.fasta";
  timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, changed.c_str(), times, 0), 0);
  ASSERT_EQ(run_to_end(rig, "real", {"--resume"}), 0);
  ASSERT_EQ(rig.calls("makeblastdb").size(), 1u);
  EXPECT_NE(rig.calls("makeblastdb")[0].find(" -in " + changed + " "), std::string::npos);
  EXPECT_EQ(outputs(rig.calls("blastp")),
            (std::vector<std::string>{"BuchBp.vs.BuchCc.out", "BuchCc.vs.BuchBp.out",
                                      "BuchCc.vs.BuchSg.out", "BuchSg.vs.BuchCc.out"}));
  for (const std::string& table : kTables) {
    EXPECT_EQ(read_file(rig.run() + "/" + table), tables[table]) << table;
  }

  // Another blastp: every search runs again, the databases are kept.
  make_dir(rig.path("other"));
  std::filesystem::create_symlink(std::string(PANRBH_FAKE_TOOLS) + "/tool_wrapper",
                                  rig.path("other/blastp"));
  ASSERT_EQ(run_to_end(rig, "real", {"--resume"}, rig.path("other/blastp")), 0);
  EXPECT_EQ(rig.calls("makeblastdb").size(), 0u);
  EXPECT_EQ(outputs(rig.calls("blastp")), all_searches());

  // Without --resume everything runs again.
  ASSERT_EQ(run_to_end(rig, "real"), 0);
  EXPECT_EQ(rig.calls("makeblastdb").size(), 3u);
  EXPECT_EQ(outputs(rig.calls("blastp")), all_searches());
  for (const std::string& table : kTables) {
    EXPECT_EQ(read_file(rig.run() + "/" + table), tables[table]) << table;
  }
}

}  // namespace
}  // namespace panrbh::testing
