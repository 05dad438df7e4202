// The bundled example, examples/buchnera4, end to end with the real NCBI BLAST+ tools: every
// protein stands in the table, known orthologs share a row, and a second run in the same folder
// gives the same bytes. The first run is the shared one of support/example_run.h; the second
// runs in a copy of its folder. A run takes about 20 s.
#include "support/example_run.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "cli/tour_rig.h"
#include "core/layout.h"

namespace panrbh::testing {
namespace {

std::set<std::string> protein_ids(const std::string& fasta) {
  std::set<std::string> ids;
  for (const std::string& line : lines_of(fasta)) {
    if (line.empty() || line[0] != '>') continue;
    ids.emplace(protein_id(line));
  }
  return ids;
}

// The row of PG.tab.txt that holds id in some cell, or "".
std::string row_of(const std::string& table, const std::string& id) {
  for (const std::string& line : lines_of(table)) {
    if (line.find("\t" + id + "\t") != std::string::npos) return line;
  }
  return "";
}

// Makes the shared run of the bundled example, which the tests listed in
// PANRBH_EXAMPLE_RUN_READERS (tests/CMakeLists.txt) then read.
TEST(ExampleRunFixture, MadeOnce) {
  const ExampleRun run = example_run();
  EXPECT_EQ(run.result.status, 0) << run.result.out << run.result.err;
}

TEST(ExampleRun, EveryProteinInTheTableKnownOrthologsTogetherAndASecondRunTheSame) {
  const std::string input = std::string(PANRBH_EXAMPLES) + "/buchnera4";
  const std::vector<std::string> args = example_run_args();
  const ExampleRun shared = example_run();
  const RunResult& first = shared.result;
  ASSERT_EQ(first.status, 0) << first.out << first.err;
  ScratchDir scratch;
  const std::string run = scratch / "run";
  copy_example_run(shared, run);
  const std::string table = read_file(run + "/PG.tab.txt");
  const std::string regrouped = read_file(run + "/PG_50_70.txt");
  ASSERT_FALSE(regrouped.empty());
  EXPECT_EQ(lines_of(table).front(), "UID\tBuchAPS\tBuchBp\tBuchCc\tBuchSg\t");

  std::set<std::string> cells;
  for (const std::string& line : lines_of(table)) {
    std::istringstream fields(line);
    for (std::string cell; std::getline(fields, cell, '\t');) cells.insert(cell);
  }
  for (const std::string& entry : list(input)) {
    for (const std::string& id : protein_ids(read_file(input + "/" + entry))) {
      EXPECT_TRUE(cells.count(id)) << entry << ": " << id << " stands in no row";
    }
  }

  // GroEL and DnaK of the strains APS and Bp (found with BLAST+ 2.12.0; both are core groups).
  const std::vector<std::pair<std::string, std::string>> orthologs = {
      {"gi|15616648|ref|NP_239860.1|", "gi|27904533|ref|NP_777659.1|"},   // GroEL
      {"gi|15616773|ref|NP_239985.1|", "gi|27904645|ref|NP_777771.1|"}};  // DnaK
  for (const auto& [aps, bp] : orthologs) {
    std::string row = row_of(table, aps);
    EXPECT_EQ(row.rfind("4CG", 0), 0u) << row;
    EXPECT_NE(row.find("\t" + bp + "\t"), std::string::npos) << row;
  }

  RunResult second = run_panrbh(args, run);
  EXPECT_EQ(second.status, 0) << second.out << second.err;
  EXPECT_EQ(read_file(run + "/PG.tab.txt"), table);
  EXPECT_EQ(read_file(run + "/PG_50_70.txt"), regrouped);
}

}  // namespace
}  // namespace panrbh::testing
