// --search mmseqs2 with the real MMseqs2 (Debian's mmseqs2) and BLAST+ on PATH: the bundled
// example end to end, every header style's ID kept, and interrupted, killed and changed runs
// resumed with --resume, behind the stand-in wrapper that logs each call. Each MMseqs2 search
// costs a few CPU seconds even on tiny3.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "cli/launch.h"
#include "cli/tour_rig.h"
#include "core/layout.h"

namespace panrbh::testing {
namespace {

std::vector<std::string> mmseqs_options(const ToolRig& rig, std::vector<std::string> more = {}) {
  std::vector<std::string> options = {"--search", "mmseqs2", "--mmseqs", rig.bin("mmseqs")};
  options.insert(options.end(), more.begin(), more.end());
  return options;
}

// Starts panrbh in rig's run folder with a fresh tool log.
LaunchOptions launch_options(const ToolRig& rig, const std::string& mode,
                             const std::vector<std::string>& options,
                             const std::vector<std::string>& thresholds = {}) {
  write_file(rig.log(), "");
  LaunchOptions opt;
  opt.args = rig.args(options);
  if (!thresholds.empty()) {
    opt.args[opt.args.size() - 2] = thresholds[0];
    opt.args[opt.args.size() - 1] = thresholds[1];
  }
  opt.cwd = rig.run();
  opt.env = rig.env(mode);
  opt.out_path = rig.path("out.txt");
  opt.err_path = rig.path("err.txt");
  return opt;
}

int run_to_end(const ToolRig& rig, const std::string& mode, const std::vector<std::string>& options,
               const std::vector<std::string>& thresholds = {}) {
  Launched run(launch_options(rig, mode, options, thresholds));
  return run.wait(300);
}

// The MMseqs2 steps logged, by name.
std::vector<std::string> steps(const ToolRig& rig) {
  std::vector<std::string> names;
  for (const std::string& call : rig.calls("mmseqs")) {
    std::istringstream words(call);
    std::string pid, tool, step;
    words >> pid >> tool >> step;
    names.push_back(step);
  }
  return names;
}

std::map<std::string, std::string> hit_tables(const ToolRig& rig) {
  std::map<std::string, std::string> tables;
  for (const std::string& name : list(rig.run() + "/blastout")) {
    tables[name] = read_file(rig.run() + "/blastout/" + name);
  }
  return tables;
}

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(MmseqsRealRun, BundledExampleEndToEnd) {
  const std::string input = std::string(PANRBH_EXAMPLES) + "/buchnera4";
  ScratchDir run;
  RunResult r =
      run_panrbh({"--search", "mmseqs2", "--no-extras", input, "makeblastdb", "blastp", "50", "70"},
                 run.path());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(has(r.err, "  searches: MMseqs2 steps 3 needed, 3 run, 0 reused, 0 failed\n"))
      << r.err;
  EXPECT_TRUE(has(r.err, "  hit tables: 12 needed, 12 written, 0 reused\n")) << r.err;

  // Twelve hit tables of twelve columns, each naming proteins of its two strains.
  const std::vector<std::string> strains = {"BuchAPS", "BuchBp", "BuchCc", "BuchSg"};
  std::map<std::string, std::set<std::string>> ids;
  for (const std::string& s : strains) {
    for (const std::string& line : lines_of(read_file(input + "/" + s + ".fasta"))) {
      if (!line.empty() && line[0] == '>') ids[s].emplace(protein_id(line));
    }
  }
  ASSERT_EQ(list(run / "blastout").size(), 12u);
  for (const std::string& a : strains) {
    for (const std::string& b : strains) {
      if (a == b) continue;
      const std::string table = read_file(run / ("blastout/" + hit_table_name(a, b)));
      EXPECT_FALSE(table.empty()) << a << " " << b;
      for (const std::string& line : lines_of(table)) {
        std::vector<std::string> cells;
        std::istringstream fields(line);
        for (std::string cell; std::getline(fields, cell, '\t');) cells.push_back(cell);
        ASSERT_EQ(cells.size(), 12u) << line;
        EXPECT_TRUE(ids[a].count(cells[0]) && ids[b].count(cells[1])) << line;
      }
    }
  }

  // Every protein stands in the table; GroEL and DnaK of APS and Bp share core rows, as with
  // blastp.
  const std::string pg = read_file(run / "PG.tab.txt");
  std::set<std::string> cells;
  for (const std::string& line : lines_of(pg)) {
    std::istringstream fields(line);
    for (std::string cell; std::getline(fields, cell, '\t');) cells.insert(cell);
  }
  for (const auto& [strain, set] : ids) {
    for (const std::string& id : set) EXPECT_TRUE(cells.count(id)) << strain << " " << id;
  }
  for (const auto& [aps, bp] : std::vector<std::pair<std::string, std::string>>{
           {"gi|15616648|ref|NP_239860.1|", "gi|27904533|ref|NP_777659.1|"},
           {"gi|15616773|ref|NP_239985.1|", "gi|27904645|ref|NP_777771.1|"}}) {
    bool found = false;
    for (const std::string& line : lines_of(pg)) {
      if (has(line, "\t" + aps + "\t")) {
        found = true;
        EXPECT_EQ(line.rfind("4CG", 0), 0u) << line;
        EXPECT_TRUE(has(line, "\t" + bp + "\t")) << line;
      }
    }
    EXPECT_TRUE(found) << aps;
  }
}

// Headers MMseqs2 would shorten (or merge, or refuse) as IDs: both engines give one table.
TEST(MmseqsRealRun, EveryHeaderStyleKeepsItsIdAndPairsAsWithBlastp) {
  TourRig rig;
  const std::vector<std::string> a_headers = {">gi|27904514|ref|NP_777640.1| GidA",
                                              ">sp|P1|X_Y some protein",
                                              ">tr|Q9|Q9_BUCH",
                                              ">lcl|xyz",
                                              ">ref|WP_1.1|",
                                              ">gnl|db|id7\tafter a tab",
                                              ">pdb|1ABC|A",
                                              ">gi|6"};
  const std::vector<std::string> b_headers = {">gi|5|gb|AAA1.1|", ">emb|CAA1.1| x",  ">A|B",
                                              ">x|y|z",           ">sp|P2|X_Y",      ">NP_1.1",
                                              ">pdb|1ABC|B",      ">gi|7\tdescribed"};
  // The first eight proteins of two tiny3 strains, under those headers.
  auto relabel = [](const std::string& fasta, const std::vector<std::string>& headers) {
    std::string out;
    size_t n = 0;
    for (const std::string& line : lines_of(fasta)) {
      if (!line.empty() && line[0] == '>') {
        if (n == headers.size()) break;
        out += headers[n++] + "\n";
      } else {
        out += line + "\n";
      }
    }
    return out;
  };
  const std::string tiny3 = std::string(PANRBH_FIXTURES) + "/tiny3/fasta/";
  write_file(rig.in() + "/A.fasta", relabel(read_file(tiny3 + "BuchBp.fasta"), a_headers));
  write_file(rig.in() + "/B.fasta", relabel(read_file(tiny3 + "BuchSg.fasta"), b_headers));
  std::map<std::string, std::string> tables;
  for (const char* engine : {"blastp", "mmseqs2"}) {
    const std::string run = rig.at(engine);
    make_dir(run);
    RunResult r = run_panrbh(
        {"--search", engine, "--no-extras", rig.in(), "makeblastdb", "blastp", "50", "70"}, run);
    ASSERT_EQ(r.status, 0) << engine << r.out << r.err;
    tables[engine] = read_file(run + "/PG.tab.txt");
  }
  EXPECT_EQ(tables["mmseqs2"], tables["blastp"]);
  // Pairs were found, under the IDs as written.
  EXPECT_TRUE(has(tables["mmseqs2"], "\tgi|27904514|ref|NP_777640.1|\tgi|5|gb|AAA1.1|\t"))
      << tables["mmseqs2"];
  for (const char* id : {"sp|P1|X_Y", "gnl|db|id7", "gi|6", "A|B", "gi|7"}) {
    EXPECT_TRUE(has(tables["mmseqs2"], "\t" + std::string(id) + "\t")) << id;
  }
}

// Ctrl-C while MMseqs2 searches: the search is stopped and its output removed, the finished
// database kept; --resume then runs only the search and what follows it.
TEST(MmseqsRealRun, InterruptedSearchResumedRunsOnlyTheRest) {
  ToolRig rig;
  {
    Launched run(launch_options(rig, "mmseqs:search:hang", mmseqs_options(rig)));
    const std::string partial = rig.run() + "/.panrbh/partial/mmseqs.result";
    ASSERT_TRUE(wait_until([&] { return list(partial).size() == 1; }, 120));
    kill(run.pid(), SIGINT);
    ASSERT_EQ(run.wait(30), 130) << read_file(rig.path("err.txt"));
  }
  for (pid_t pid : rig.pids()) EXPECT_FALSE(process_alive(pid)) << pid;
  EXPECT_EQ(steps(rig), (std::vector<std::string>{"createdb", "search"}));
  EXPECT_EQ(list(rig.run() + "/.panrbh/partial"), std::vector<std::string>{});
  EXPECT_EQ(list(rig.run() + "/.panrbh/done/mmseqs"), std::vector<std::string>{"proteins"});
  EXPECT_EQ(list(rig.run() + "/blastout"), std::vector<std::string>{});
  const std::string err = read_file(rig.path("err.txt"));
  EXPECT_TRUE(has(err, "panrbh: interrupted by SIGINT during the search stage")) << err;
  EXPECT_TRUE(
      has(err, "  searches: MMseqs2 steps 3 needed, 1 run, 0 reused, 0 failed, 1 stopped\n"))
      << err;

  ASSERT_EQ(run_to_end(rig, "real", mmseqs_options(rig, {"--resume"})), 0)
      << read_file(rig.path("err.txt"));
  EXPECT_EQ(steps(rig), (std::vector<std::string>{"search", "convertalis"}));
  EXPECT_EQ(rig.calls("makeblastdb").size(), 0u);
  EXPECT_TRUE(has(read_file(rig.path("err.txt")),
                  "  searches: MMseqs2 steps 3 needed, 2 run, 1 reused, 0 failed\n"));
  EXPECT_EQ(hit_tables(rig).size(), 6u);
  EXPECT_EQ(list(rig.run() + "/.panrbh/mmseqs"),
            (std::vector<std::string>{"hits.tsv", "proteins", "recheck", "result"}));
}

// A run killed as MMseqs2 converts its hits, resumed; then what a resumed run redoes when nothing,
// the thread count, the thresholds or a strain file changed.
TEST(MmseqsRealRun, KilledOrChangedRunsResumedRunOnlyWhatTheChangeTouches) {
  ToolRig rig;
  // The third MMseqs2 call (convertalis) kills the run and finishes as an orphan.
  ASSERT_EQ(run_to_end(rig, "mmseqs:convertalis:kill-run:3", mmseqs_options(rig)), 128 + SIGKILL);
  const std::vector<pid_t> tools = rig.pids();
  ASSERT_TRUE(
      wait_until([&] { return std::none_of(tools.begin(), tools.end(), process_alive); }, 120));
  EXPECT_EQ(list(rig.run() + "/.panrbh/done/mmseqs"),
            (std::vector<std::string>{"proteins", "result"}));

  ASSERT_EQ(run_to_end(rig, "real", mmseqs_options(rig, {"--resume"})), 0)
      << read_file(rig.path("err.txt"));
  EXPECT_EQ(steps(rig), std::vector<std::string>{"convertalis"});
  EXPECT_EQ(rig.calls("makeblastdb").size(), 0u);
  const size_t rechecks = rig.calls("blastp").size();
  EXPECT_GT(rechecks, 0u);
  const std::map<std::string, std::string> tables = hit_tables(rig);
  ASSERT_EQ(tables.size(), 6u);
  const std::string pg = read_file(rig.run() + "/PG.tab.txt");

  // Nothing changed, or only the thread count: nothing runs again.
  for (const std::vector<std::string>& more :
       {std::vector<std::string>{"--resume"},
        std::vector<std::string>{"--resume", "--jobs", "1"}}) {
    ASSERT_EQ(run_to_end(rig, "real", mmseqs_options(rig, more)), 0);
    EXPECT_EQ(
        rig.calls("mmseqs").size() + rig.calls("blastp").size() + rig.calls("makeblastdb").size(),
        0u)
        << more.back();
    EXPECT_TRUE(
        has(read_file(rig.path("err.txt")), "  hit tables: 6 needed, 0 written, 6 reused\n"));
  }

  // Other thresholds: MMseqs2's hits stand; the re-checks and the tables are made again.
  ASSERT_EQ(run_to_end(rig, "real", mmseqs_options(rig, {"--resume"}), {"60", "80"}), 0);
  EXPECT_EQ(rig.calls("mmseqs").size() + rig.calls("makeblastdb").size(), 0u);
  EXPECT_TRUE(has(read_file(rig.path("err.txt")), "  hit tables: 6 needed, 6 written, 0 reused\n"));

  // A strain file with a new modification time: its database and every MMseqs2 step run again,
  // and the tables come out as before.
  const std::string changed = rig.input() + "/BuchCc.fasta";
  timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, changed.c_str(), times, 0), 0);
  ASSERT_EQ(run_to_end(rig, "real", mmseqs_options(rig, {"--resume"})), 0);
  EXPECT_EQ(steps(rig), (std::vector<std::string>{"createdb", "search", "convertalis"}));
  EXPECT_EQ(rig.calls("makeblastdb").size(), 1u);
  EXPECT_EQ(hit_tables(rig), tables);
  EXPECT_EQ(read_file(rig.run() + "/PG.tab.txt"), pg);
}

}  // namespace
}  // namespace panrbh::testing
