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
  database_stage(rig->plan(), rig->executor(), rig->console());
  EXPECT_EQ(rig->plan().PGfirstline, c.strains);
  search_stage(rig->plan(), rig->executor(), rig->console());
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

// A database that fails to build: one Error: line for it and one for every search against it;
// the other searches, those of its own proteins included, still run.
TEST(DatabaseStage, FailedBuildFailsOnlyTheSearchesAgainstIt) {
  RecordingRunner runner;
  std::mutex mu;
  std::vector<std::string> built;
  runner.respond = [&](const Argv& argv) {
    std::lock_guard lock(mu);
    if (argv[0] == "mkdb") {
      if (argv[6] == ".panrbh/partial/db.B/B") return exited(1);
      built.push_back("db/" + argv[6].substr(argv[6].rfind('/') + 1));
      return exited(0);
    }
    return std::find(built.begin(), built.end(), argv[2]) == built.end() ? exited(2) : exited(0);
  };
  auto rig = search_rig("in", 3, {"A.fasta", "B.fasta", "C.fasta"}, runner);
  database_stage(rig->plan(), rig->executor(), rig->console());
  ToolJobCounts searches = search_stage(rig->plan(), rig->executor(), rig->console());

  std::vector<std::string> errors = rig->out_lines_starting("Error: ");
  std::sort(errors.begin(), errors.end());
  EXPECT_EQ(errors, (std::vector<std::string>{"Error: exit status 1", "Error: exit status 2",
                                              "Error: exit status 2"}));
  EXPECT_EQ(runner.calls().size(), 3u + 6u);
  EXPECT_TRUE(rig->console().failure_seen());
  EXPECT_EQ(searches.needed, 6u);
  EXPECT_EQ(searches.run, 6u);
  EXPECT_EQ(searches.failed, 2u);
}

}  // namespace
}  // namespace panrbh::testing
