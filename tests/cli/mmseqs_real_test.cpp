// --search mmseqs2 with the real MMseqs2 (Debian's mmseqs2) and BLAST+ on PATH: the bundled
// example end to end, every header style's ID kept, and interrupted, killed and changed runs
// resumed with --resume, behind the stand-in wrapper that logs each call. Each MMseqs2 search
// costs a few CPU seconds even on tiny3.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>
#include <sstream>

#include "cli/launch.h"
#include "cli/tour_rig.h"
#include "core/layout.h"
#include "search/mmseqs_hits.h"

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
  EXPECT_TRUE(has(r.err, "  searches: MMseqs2 steps 8 needed, 8 run, 0 reused, 0 failed\n"))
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

// Ctrl-C while MMseqs2's prefilter runs: it is stopped and its output removed, the finished
// databases kept; --resume then runs only the prefilter and what follows it.
TEST(MmseqsRealRun, InterruptedSearchResumedRunsOnlyTheRest) {
  ToolRig rig;
  {
    Launched run(launch_options(rig, "mmseqs:prefilter:hang", mmseqs_options(rig)));
    const std::string partial = rig.run() + "/.panrbh/partial/mmseqs.prefilter";
    ASSERT_TRUE(wait_until([&] { return list(partial).size() == 1; }, 120));
    kill(run.pid(), SIGINT);
    ASSERT_EQ(run.wait(30), 130) << read_file(rig.path("err.txt"));
  }
  for (pid_t pid : rig.pids()) EXPECT_FALSE(process_alive(pid)) << pid;
  EXPECT_EQ(steps(rig),
            (std::vector<std::string>{"createdb", "createsubdb", "createsubdb", "prefilter"}));
  EXPECT_EQ(list(rig.run() + "/.panrbh/partial"), std::vector<std::string>{});
  EXPECT_EQ(list(rig.run() + "/.panrbh/done/mmseqs"),
            (std::vector<std::string>{"proteins", "queries", "subjects"}));
  EXPECT_EQ(list(rig.run() + "/blastout"), std::vector<std::string>{});
  const std::string err = read_file(rig.path("err.txt"));
  EXPECT_TRUE(has(err, "panrbh: interrupted by SIGINT during the search stage")) << err;
  EXPECT_TRUE(
      has(err, "  searches: MMseqs2 steps 8 needed, 3 run, 0 reused, 0 failed, 1 stopped\n"))
      << err;

  ASSERT_EQ(run_to_end(rig, "real", mmseqs_options(rig, {"--resume"})), 0)
      << read_file(rig.path("err.txt"));
  EXPECT_EQ(steps(rig),
            (std::vector<std::string>{"prefilter", "tsv2db", "mergedbs", "align", "convertalis"}));
  EXPECT_EQ(rig.calls("makeblastdb").size(), 0u);
  EXPECT_TRUE(has(read_file(rig.path("err.txt")),
                  "  searches: MMseqs2 steps 8 needed, 5 run, 3 reused, 0 failed\n"));
  EXPECT_EQ(hit_tables(rig).size(), 6u);
  EXPECT_EQ(list(rig.run() + "/.panrbh/mmseqs"),
            (std::vector<std::string>{"candidates", "hits.tsv", "prefilter", "proteins", "queries",
                                      "recheck", "result", "selves", "subjects"}));
}

// A run killed as MMseqs2 converts its hits, resumed; then what a resumed run redoes when nothing,
// the thread count, the thresholds or a strain file changed.
TEST(MmseqsRealRun, KilledOrChangedRunsResumedRunOnlyWhatTheChangeTouches) {
  ToolRig rig;
  // The eighth MMseqs2 call (convertalis) kills the run and finishes as an orphan.
  ASSERT_EQ(run_to_end(rig, "mmseqs:convertalis:kill-run:8", mmseqs_options(rig)), 128 + SIGKILL);
  const std::vector<pid_t> tools = rig.pids();
  ASSERT_TRUE(
      wait_until([&] { return std::none_of(tools.begin(), tools.end(), process_alive); }, 120));
  EXPECT_EQ(list(rig.run() + "/.panrbh/done/mmseqs"),
            (std::vector<std::string>{"candidates", "prefilter", "proteins", "queries", "result",
                                      "selves", "subjects"}));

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

  // A strain file with a new modification time: its database and every MMseqs2 step that reads
  // the proteins run again (the list of hits on themselves, the same keys, stands), and the
  // tables come out as before.
  const std::string changed = rig.input() + "/BuchCc.fasta";
  timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, changed.c_str(), times, 0), 0);
  ASSERT_EQ(run_to_end(rig, "real", mmseqs_options(rig, {"--resume"})), 0);
  EXPECT_EQ(steps(rig),
            (std::vector<std::string>{"createdb", "createsubdb", "createsubdb", "prefilter",
                                      "mergedbs", "align", "convertalis"}));
  EXPECT_EQ(rig.calls("makeblastdb").size(), 1u);
  EXPECT_EQ(hit_tables(rig), tables);
  EXPECT_EQ(read_file(rig.run() + "/PG.tab.txt"), pg);
}

// Strains that share proteins letter for letter (in another case, ending in a stop, ending in
// residues that align with nothing, twice in one strain): the hit tables of the search of
// distinct sequences are those of MMseqs2's search of every protein against every protein,
// made here as the stage made them before it searched each sequence once.
TEST(MmseqsRealRun, SharedProteinsGiveTheTablesOfTheSearchOfAllProteins) {
  const std::string tiny3 = std::string(PANRBH_FIXTURES) + "/tiny3/fasta/";
  std::vector<std::string> seqs;
  for (const std::string& line : lines_of(read_file(tiny3 + "BuchBp.fasta"))) {
    if (!line.empty() && line[0] == '>') {
      seqs.emplace_back();
    } else if (!seqs.empty()) {
      seqs.back() += line;
    }
  }
  ASSERT_GE(seqs.size(), 12u);
  auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  auto fasta = [](const std::string& strain, const std::vector<std::string>& proteins) {
    std::string out;
    for (size_t i = 0; i < proteins.size(); ++i) {
      out += ">" + strain + "_" + std::to_string(i) + "\n" + proteins[i] + "\n";
    }
    return out;
  };
  std::vector<std::string> a, b, c;
  for (size_t i = 0; i < 12; ++i) {
    std::string s = seqs[i];
    if (i % 4 == 1) s += "*";
    if (i % 4 == 2) s += "XX";
    a.push_back(s);
    b.push_back(i % 3 == 0 ? lower(s) : s);
    // C: a point change in every third protein, the others as they are.
    std::string t = s;
    if (i % 3 == 1) t[t.size() / 2] = t[t.size() / 2] == 'W' ? 'A' : 'W';
    c.push_back(t);
  }
  a.push_back(a[0]);  // a copy within strain A
  ScratchDir dir;
  make_dir(dir / "in");
  make_dir(dir / "run");
  write_file(dir / "in/A.fasta", fasta("a", a));
  write_file(dir / "in/B.fasta", fasta("b", b));
  write_file(dir / "in/C.fasta", fasta("c", c));
  RunResult r = run_panrbh({"--search", "mmseqs2", "--jobs", "1", "--no-extras", dir / "in",
                            "makeblastdb", "blastp", "0", "0"},
                           dir / "run");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // No query was searched again with blastp: the tables are MMseqs2's alone.
  ASSERT_TRUE(has(r.err, "  blastp re-checks: 0 needed")) << r.err;
  EXPECT_TRUE(has(r.err, "  distinct sequences: 16 of 37 proteins (43.24 %)")) << r.err;

  // The search of all proteins: one MMseqs2 search of all.fasta against itself, each line
  // converted, tables in blastp's order.
  ProteinSetBuilder builder;
  for (const char* strain : {"A", "B", "C"}) {
    for (const std::string& line :
         lines_of(read_file(dir / ("in/" + std::string(strain) + ".fasta")))) {
      builder.piece(line + "\n");
    }
    builder.end_strain();
  }
  const ProteinSet set = builder.take();
  write_file(dir / "all.fasta", numbered_fasta(set));
  char evalue[40];
  std::snprintf(evalue, sizeof evalue, "%.6g", search_evalue(set, 1e-3));
  for (const std::vector<std::string>& argv :
       {std::vector<std::string>{"mmseqs", "createdb", "all.fasta", "all", "--dbtype", "1", "-v",
                                 "1"},
        std::vector<std::string>{"mmseqs", "search", "all", "all", "result", "tmp", "-s", "4", "-a",
                                 "--comp-bias-corr", "0", "-e", evalue, "--max-seqs", "1000",
                                 "--threads", "1", "-v", "1"},
        std::vector<std::string>{"mmseqs", "convertalis", "all", "all", "result", "hits.tsv",
                                 "--format-output", kMmseqsColumns, "--threads", "1", "-v", "1"}}) {
    RunResult step = run_program(argv, dir.path());
    ASSERT_EQ(step.status, 0) << argv[1] << step.err;
  }
  HitTables tables(3);
  for (const std::string& line : lines_of(read_file(dir / "hits.tsv"))) {
    ConvertedHit hit;
    if (convert_hit(line, set, 1e-3, hit) == HitOutcome::Kept) tables.add(std::move(hit));
  }
  tables.finish(set);
  const std::vector<std::string> strains = {"A", "B", "C"};
  for (size_t x = 0; x < 3; ++x) {
    for (size_t y = 0; y < 3; ++y) {
      if (x == y) continue;
      const std::string name = hit_table_name(strains[x], strains[y]);
      EXPECT_EQ(read_file(dir / ("run/blastout/" + name)), table_text(tables.table(x, y), {}, {}))
          << name;
    }
  }
}

}  // namespace
}  // namespace panrbh::testing
