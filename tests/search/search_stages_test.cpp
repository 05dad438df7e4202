// The database and search stages: which tools they start, with which arguments, in which order,
// and how a failed tool shows.
#include "search/search_stages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <ostream>

#include "core/console.h"
#include "support/run_rig.h"

namespace panrbh::testing {
namespace {

// A rig for the search stages over the given entries of the input folder, with db/ and blastout/
// made in the run folder.
std::unique_ptr<RunRig> search_rig(const std::string& input, int jobs,
                                   const std::vector<std::string>& entries,
                                   platform::ProcessRunner& runner) {
  auto rig = std::make_unique<RunRig>(rig_options(input, jobs), &runner);
  for (const std::string& entry : entries) rig->add_entry(entry);
  make_dir(rig->run_dir() + "/db");
  make_dir(rig->run_dir() + "/blastout");
  return rig;
}

// Tools write into the run's folder of outputs in the making; what a clean exit leaves is then
// moved to db/<strain> or blastout/<name>.
Argv mkdb(const std::string& in, const std::string& out) {
  std::string strain = out.substr(3);
  return {
      "mkdb", "-in", in, "-dbtype", "prot", "-out", ".panrbh/partial/db." + strain + "/" + strain};
}
Argv bp(const std::string& db, const std::string& query, const std::string& out) {
  return {"bp",      "-db", db,        "-query", query, "-out", ".panrbh/partial/" + out.substr(9),
          "-outfmt", "6",   "-evalue", "1e-3"};
}

struct ArgvCase {
  std::string name;
  std::string input;
  std::vector<std::string> files;  // as listed
  std::vector<std::string> strains;
  std::vector<Argv> calls;  // every tool call, in start order
};
void PrintTo(const ArgvCase& c, std::ostream* os) {
  *os << c.name;
}

class ToolCallsTest : public ::testing::TestWithParam<ArgvCase> {};

// With one slot the pool runs its jobs in the order they were started, so the runner sees the
// start order.
TEST_P(ToolCallsTest, ExactArgumentsInStartOrder) {
  const ArgvCase& c = GetParam();
  RecordingRunner runner;
  auto rig = search_rig(c.input, 1, c.files, runner);
  const DatabaseStage databases = database_stage(rig->plan(), rig->executor(), rig->console());
  EXPECT_EQ(rig->plan().PGfirstline, c.strains);
  search_stage(rig->plan(), rig->executor(), rig->console(), databases.built);
  EXPECT_EQ(runner.calls(), c.calls);
  EXPECT_EQ(rig->out(), "开始生成blast数据库\n");
}

INSTANTIATE_TEST_SUITE_P(
    Search, ToolCallsTest,
    ::testing::Values(
        ArgvCase{"three_strains",
                 "in",
                 {"A.fasta", "B.fasta", "C.fasta"},
                 {"A", "B", "C"},
                 {mkdb("in/A.fasta", "db/A"), mkdb("in/B.fasta", "db/B"),
                  mkdb("in/C.fasta", "db/C"), bp("db/B", "in/A.fasta", "blastout/A.vs.B.out"),
                  bp("db/C", "in/A.fasta", "blastout/A.vs.C.out"),
                  bp("db/A", "in/B.fasta", "blastout/B.vs.A.out"),
                  bp("db/C", "in/B.fasta", "blastout/B.vs.C.out"),
                  bp("db/A", "in/C.fasta", "blastout/C.vs.A.out"),
                  bp("db/B", "in/C.fasta", "blastout/C.vs.B.out")}},
        // The entry itself is the query; a separator at the end of the folder stays.
        ArgvCase{"entry_names_kept",
                 "in/",
                 {"B.faa", "x.fasta.fasta"},
                 {"B.faa", "x"},
                 {mkdb("in//B.faa", "db/B.faa"), mkdb("in//x.fasta.fasta", "db/x"),
                  bp("db/x", "in//B.faa", "blastout/B.faa.vs.x.out"),
                  bp("db/B.faa", "in//x.fasta.fasta", "blastout/x.vs.B.faa.out")}},
        ArgvCase{"one_strain_no_search", "in", {"A.fasta"}, {"A"}, {mkdb("in/A.fasta", "db/A")}},
        ArgvCase{"no_strain", "in", {}, {}, {}}),
    [](const auto& info) { return info.param.name; });

// A database that fails to build: one Error: line for it and one for every search against it,
// which is not run, for what an earlier run left in db/ is no database of this run (and is
// removed); the other searches, those of its own proteins included, still run.
TEST(DatabaseStage, FailedBuildFailsOnlyTheSearchesAgainstIt) {
  RecordingRunner runner;
  runner.respond = [&](const Argv& argv) {
    return argv[0] == "mkdb" && argv[6] == ".panrbh/partial/db.B/B" ? exited(1) : exited(0);
  };
  auto rig = search_rig("in", 3, {"A.fasta", "B.fasta", "C.fasta"}, runner);
  write_file("db/B.pin", "an earlier run's\n");
  write_file("blastout/A.vs.B.out", "an earlier run's\n");
  const DatabaseStage databases = database_stage(rig->plan(), rig->executor(), rig->console());
  EXPECT_EQ(databases.built, (std::vector<bool>{true, false, true}));
  const SearchStage searches =
      search_stage(rig->plan(), rig->executor(), rig->console(), databases.built);

  const std::string skipped =
      "Error: database db/B was not built in this run, so the search was not run";
  std::vector<std::string> errors = rig->out_lines_starting("Error: ");
  std::sort(errors.begin(), errors.end());
  EXPECT_EQ(errors, (std::vector<std::string>{skipped, skipped, "Error: exit status 1"}));
  EXPECT_EQ(runner.calls().size(), 3u + 4u);
  for (const Argv& call : runner.calls()) EXPECT_NE(call[2], "db/B");
  EXPECT_FALSE(exists("db/B.pin"));
  EXPECT_FALSE(exists("blastout/A.vs.B.out"));
  EXPECT_TRUE(rig->console().failure_seen());
  EXPECT_EQ(searches.counts.needed, 6u);
  EXPECT_EQ(searches.counts.run, 4u);
  EXPECT_EQ(searches.counts.failed, 2u);
  // The filter may read the tables of the searches that ran.
  for (size_t a = 0; a < 3; ++a) {
    for (size_t b = 0; b < 3; ++b) {
      if (a == b) continue;
      EXPECT_EQ(searches.tables.has(a, b), b != 1) << a << " " << b;
    }
  }
}

}  // namespace
}  // namespace panrbh::testing
