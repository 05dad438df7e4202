// The closing summary on standard error: its figures against the run's own files, after a whole
// run and after an early end.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>

#include "cli/launch.h"
#include "cli/tour_rig.h"

namespace panrbh::testing {
namespace {

// Tab-separated lines of a file, split.
std::vector<std::vector<std::string>> rows(const std::string& path) {
  std::vector<std::vector<std::string>> out;
  for (const std::string& line : file_lines(path)) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string f; std::getline(in, f, '\t');) fields.push_back(f);
    out.push_back(fields);
  }
  return out;
}

// "79 (3 strains: 11, 2 strains: 26, 1 strain: 42)" from a table's labels ("3CG0001", ...).
std::string rows_per_size(const std::string& table) {
  std::map<int, int, std::greater<>> sizes;
  auto lines = rows(table);
  for (size_t i = 1; i < lines.size(); ++i) ++sizes[std::stoi(lines[i][0])];
  std::string parts;
  for (const auto& [size, n] : sizes) {
    parts += (parts.empty() ? "" : ", ") + std::to_string(size) +
             (size == 1 ? " strain: " : " strains: ") + std::to_string(n);
  }
  return std::to_string(lines.size() - 1) + " (" + parts + ")";
}

// Best hits of A against B by query, from the best-hit file.
std::map<std::string, std::string> best(const std::string& run, const std::string& a,
                                        const std::string& b) {
  std::map<std::string, std::string> hits;
  for (const auto& f : rows(run + "/filter1/" + a + ".vs." + b + ".out")) hits[f[0]] = f[1];
  return hits;
}

LaunchOptions on_files(const ToolRig& rig, const std::string& mode) {
  LaunchOptions opt;
  opt.args = rig.args();
  opt.cwd = rig.run();
  opt.env = rig.env(mode);
  opt.out_path = rig.path("out.txt");
  opt.err_path = rig.path("err.txt");
  return opt;
}

TEST(Summary, AWholeRunEndsStandardErrorWithItsFigures) {
  ToolRig rig;
  Launched run(on_files(rig, "real"));
  ASSERT_EQ(run.wait(), 0);
  const std::string r = rig.run();
  const std::vector<std::string> strains = {"BuchBp", "BuchCc", "BuchSg"};
  size_t best_hits = 0, pairs = 0;
  for (const std::string& a : strains) {
    for (const std::string& b : strains) {
      if (a == b) continue;
      best_hits += file_lines(r + "/filter1/" + a + ".vs." + b + ".out").size();
      if (a > b) continue;
      auto ab = best(r, a, b), ba = best(r, b, a);
      for (const auto& [query, hit] : ab) pairs += ba.count(hit) > 0 && ba[hit] == query;
    }
  }
  const std::string pg = rows_per_size(r + "/PG.tab.txt");
  const std::string core = pg.substr(pg.find("3 strains: ") + 11);
  const std::string expected =
      "panrbh summary\n"
      "  strains: 3\n"
      "  proteins: 105\n"
      "  searches: 6 needed, 6 run, 0 reused, 0 failed\n"
      "  best hits kept: " +
      std::to_string(best_hits) + "\n  reciprocal pairs: " + std::to_string(pairs) +
      "\n  rows in PG.tab.txt: " + pg +
      "\n  rows in the regrouped table: " + rows_per_size(r + "/PG_50_70.txt") +
      "\n  core groups (all strains): " + core.substr(0, core.find(',')) + "\n";
  const std::string err = read_file(rig.path("err.txt"));
  ASSERT_EQ(err.substr(0, expected.size()), expected) << err;
  EXPECT_TRUE(std::regex_match(
      err.substr(expected.size()),
      std::regex("  time: [0-9.]+ s\n"
                 "    input check +[0-9.]+ s\n"
                 "    databases +[0-9.]+ s[^\n]*\n"
                 "    search +[0-9.]+ s  \\(tools [0-9.]+ CPU s: [0-9]+% of [0-9]+ cores\\)\n"
                 "    length table +[0-9.]+ s\n    filter +[0-9.]+ s\n    pairing +[0-9.]+ s\n"
                 "    grouping +[0-9.]+ s\n    finishing +[0-9.]+ s\n    extras +[0-9.]+ s\n"
                 "    report +[0-9.]+ s\n"
                 "  run: complete, exit status 0\n")))
      << err;
}

// A strain file vanishes during the search stage: its two searches fail, the length table cannot
// be built and the run ends early; the summary still closes standard error.
TEST(Summary, AnEarlyEndStillEndsWithTheSummary) {
  ToolRig rig;
  Launched run(on_files(rig, "remove:" + rig.input() + "/BuchSg.fasta"));
  ASSERT_EQ(run.wait(), 1);
  const std::string out = read_file(rig.path("out.txt"));
  EXPECT_NE(out.find("openfastafileErr: "), std::string::npos) << out;
  EXPECT_EQ(list(rig.run() + "/.panrbh/partial"), std::vector<std::string>{});
  const std::string err = read_file(rig.path("err.txt"));
  // Each failed search names itself and what its tool said, then the summary closes the run.
  EXPECT_TRUE(std::regex_match(
      err,
      std::regex("(panrbh: search BuchSg\\.vs\\.Buch(Bp|Cc) failed: exit status 1; its last "
                 "messages \\(\\.panrbh/logs/search\\.BuchSg\\.vs\\.Buch(Bp|Cc)\\.out\\.txt\\):\n"
                 "  [^\n]*File is not accessible[^\n]*BuchSg\\.fasta[^\n]*\n){2}"
                 "panrbh summary\n"
                 "  strains: 3\n"
                 "  searches: 6 needed, 6 run, 0 reused, 2 failed\n"
                 "  time: [0-9.]+ s\n"
                 "    input check +[0-9.]+ s\n"
                 "    databases +[0-9.]+ s[^\n]*\n"
                 "    search +[0-9.]+ s[^\n]*\n"
                 "    length table +[0-9.]+ s\n"
                 "  run: ended early: a strain file could not be read, exit status 1\n")))
      << err;
}

// A protein whose record holds no residues still has its row in the table, so it counts among
// the proteins.
TEST(Summary, ProteinsWithoutResiduesCount) {
  TourRig rig;
  rig.empty_makeblastdb();
  rig.tool("bp", "exec " + std::string(PANRBH_FAKE_TOOLS) + "/blastp_stub \"$@\"\n");
  write_file(rig.in() + "/A.fasta", ">a1\nMKV\n>a2 no residues\n");
  write_file(rig.in() + "/B.fasta", ">b1\n\n>b2\nMK\n>b3\n");
  RunResult r = run_panrbh({rig.in(), rig.at("mk"), rig.at("bp"), "50", "70"}, rig.run());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.err.find("  proteins: 5\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("  rows in PG.tab.txt: 5 (1 strain: 5)\n"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace panrbh::testing
