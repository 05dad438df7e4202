// The homology search in whole runs of the binary, with stand-in tools that build a database
// file and write an empty hit table.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <sstream>

#include "support/scratch.h"

namespace panrbh::testing {
namespace {

const std::string kMkdbStub = std::string(PANRBH_FAKE_TOOLS) + "/makeblastdb_stub";
const std::string kBlastpStub = std::string(PANRBH_FAKE_TOOLS) + "/blastp_stub";

// A valid strain file whose protein IDs are unique across strains.
std::string strain_file(const std::string& tag) {
  return ">" + tag + "_p1 a protein\nMKV\n";
}

std::vector<std::string> lines_starting(const std::string& text, const std::string& prefix) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // Searching backwards from position 0 can match only at the start of the line, so the prefix
    // further in does not count.
    if (line.rfind(prefix, 0) == 0) lines.push_back(line);
  }
  return lines;
}

struct StrainCase {
  std::string name;
  std::vector<std::string> entries;  // written in this order
  // The whole line, names included: each ".fasta" is gone from a name, so x.fasta.fasta shows as
  // x, while B.faa stays as it is.
  std::string strain_line;
  std::vector<std::string> databases;   // db/ afterwards
  std::vector<std::string> hit_tables;  // blastout/ afterwards
};
// GoogleTest finds this by the argument's type and prints the case's name instead of its raw
// bytes.
void PrintTo(const StrainCase& c, std::ostream* os) {
  *os << c.name;
}

class StrainListRun : public ::testing::TestWithParam<StrainCase> {};

TEST_P(StrainListRun, OrderNamesDatabasesAndHitTables) {
  const StrainCase& c = GetParam();
  ScratchDir dir;
  make_dir(dir / "in");
  make_dir(dir / "run");
  for (size_t i = 0; i < c.entries.size(); ++i) {
    // The tag comes from the position (s0, s1 and so on), so protein IDs differ whatever the
    // entries are called.
    write_file(dir / "in/" + c.entries[i], strain_file("s" + std::to_string(i)));
  }
  RunResult r = run_panrbh({dir / "in", kMkdbStub, kBlastpStub, "50", "70"}, dir / "run");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  // Comparing with a one-element list also checks that the line is printed exactly once.
  EXPECT_EQ(lines_starting(r.out, "开始组合以下菌："), std::vector<std::string>{c.strain_line});
  EXPECT_EQ(list(dir / "run/db"), c.databases);
  EXPECT_EQ(list(dir / "run/blastout"), c.hit_tables);
  // The database of x.fasta.fasta is built from that entry itself.
  if (exists(dir / "run/db/x.pin")) {
    // Only every_fasta_removed makes x.pin. The comparison relies on the stub copying its input
    // into the .pin file.
    EXPECT_EQ(read_file(dir / "run/db/x.pin"), read_file(dir / "in/x.fasta.fasta"));
  }
}

// Each ordered pair of different strains gives one hit table: 3 * 2 = 6 for three strains, 2 for
// two, none for one. Names sort by byte, so "C" (67) comes before "b" (98), and A10 before A2
// because "1" is less than "2". Entries are written in another order than the one expected, so the
// order of writing cannot pass for sorting.
INSTANTIATE_TEST_SUITE_P(
    Search, StrainListRun,
    ::testing::Values(
        StrainCase{
            "byte_order",
            {"b.fasta", "A.fasta", "C.fasta"},
            "开始组合以下菌： [A C b]",
            {"A.pin", "C.pin", "b.pin"},
            {"A.vs.C.out", "A.vs.b.out", "C.vs.A.out", "C.vs.b.out", "b.vs.A.out", "b.vs.C.out"}},
        StrainCase{"every_fasta_removed",
                   {"x.fasta.fasta", "B.faa"},
                   "开始组合以下菌： [B.faa x]",
                   {"B.faa.pin", "x.pin"},
                   {"B.faa.vs.x.out", "x.vs.B.faa.out"}},
        StrainCase{"digits_by_byte",
                   {"A2.fasta", "a1.fasta", "A10.fasta"},
                   "开始组合以下菌： [A10 A2 a1]",
                   {"A10.pin", "A2.pin", "a1.pin"},
                   {"A10.vs.A2.out", "A10.vs.a1.out", "A2.vs.A10.out", "A2.vs.a1.out",
                    "a1.vs.A10.out", "a1.vs.A2.out"}},
        StrainCase{"one_strain", {"only.fasta"}, "开始组合以下菌： [only]", {"only.pin"}, {}},
        StrainCase{"empty_folder", {}, "开始组合以下菌： []", {}, {}}),
    [](const auto& info) { return info.param.name; });

// Of the six searches among three strains, two are against B (A.vs.B and C.vs.B) and are skipped;
// the other four leave tables. Together with the failed build that makes three error lines.
TEST(SearchRun, FailedDatabaseFailsItsSearchesAndTheRun) {
  ScratchDir dir;
  make_dir(dir / "in");
  make_dir(dir / "run");
  write_file(dir / "in/A.fasta", strain_file("a"));
  write_file(dir / "in/B.fasta", ">fail_makeblastdb\nMKV\n");
  write_file(dir / "in/C.fasta", strain_file("c"));
  RunResult r = run_panrbh({dir / "in", kMkdbStub, kBlastpStub, "50", "70"}, dir / "run");
  EXPECT_EQ(r.status, 1);
  std::vector<std::string> errors = lines_starting(r.out, "Error: ");
  // The order in which jobs report is not part of the check, so the lines are sorted; "database"
  // then comes before "exit".
  std::sort(errors.begin(), errors.end());
  const std::string skipped =
      "Error: database db/B was not built in this run, so the search was not run";
  EXPECT_EQ(errors, (std::vector<std::string>{skipped, skipped, "Error: exit status 1"}));
  EXPECT_EQ(list(dir / "run/db"), (std::vector<std::string>{"A.pin", "C.pin"}));
  // B's proteins are still searched; the searches against B fail without running.
  EXPECT_EQ(list(dir / "run/blastout"),
            (std::vector<std::string>{"A.vs.C.out", "B.vs.A.out", "B.vs.C.out", "C.vs.A.out"}));
  // A strain whose database failed stays in the list of strains.
  EXPECT_NE(r.out.find("开始组合以下菌： [A B C]"), std::string::npos);
}

// "@" in a case stands for the scratch folder.
struct MissingToolCase {
  std::string name;
  std::string makeblastdb;
  std::string blastp;
  std::vector<std::string> errors;  // every "Error: cannot start" line, sorted, two strains
};
void PrintTo(const MissingToolCase& c, std::ostream* os) {
  *os << c.name;
}

// The search starts from the front again after each replacement, so dir must hold no "@" itself.
std::string at_dir(std::string text, const std::string& dir) {
  for (size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, dir);
  return text;
}

class MissingToolRun : public ::testing::TestWithParam<MissingToolCase> {};

// Two strains mean two builds and two searches, A against B and B against A, so a tool that is
// called but cannot start gives two lines.
TEST_P(MissingToolRun, EveryCallFailsWithOneLine) {
  const MissingToolCase& c = GetParam();
  ScratchDir dir;
  make_dir(dir / "in");
  make_dir(dir / "run");
  write_file(dir / "in/A.fasta", strain_file("a"));
  write_file(dir / "in/B.fasta", strain_file("b"));
  // The file has to exist without execute permission, so that starting it gives "Permission
  // denied" and not "No such file or directory".
  write_file(dir / "not-executable", "#!/bin/sh\n");
  RunResult r = run_panrbh(
      {dir / "in", at_dir(c.makeblastdb, dir.path()), at_dir(c.blastp, dir.path()), "50", "70"},
      dir / "run");
  EXPECT_EQ(r.status, 1);
  // This narrower prefix leaves out the errors of searches skipped for want of a database.
  std::vector<std::string> errors = lines_starting(r.out, "Error: cannot start");
  std::sort(errors.begin(), errors.end());
  std::vector<std::string> expected;
  for (const std::string& e : c.errors) expected.push_back(at_dir(e, dir.path()));
  EXPECT_EQ(errors, expected);
  // Even with status 1 the run goes on to its closing message.
  EXPECT_NE(r.out.find("main over"), std::string::npos);
}

const std::string kNoMkdb =
    "Error: cannot start /nonexistent/makeblastdb: No such file or directory";

// In {2, "..."} the 2 does not convert to a string, so the vector's count constructor makes two
// copies of the line. In absolute_paths blastp is missing too, but no search gets as far as
// starting it, so no line names it.
INSTANTIATE_TEST_SUITE_P(
    Search, MissingToolRun,
    ::testing::Values(
        // Without databases no search is started.
        MissingToolCase{"absolute_paths",
                        "/nonexistent/makeblastdb",
                        "/nonexistent/blastp",
                        {kNoMkdb, kNoMkdb}},
        MissingToolCase{
            "bare_name_not_on_path",
            kMkdbStub,
            "panrbh-no-such-blastp",
            {2, "Error: cannot start panrbh-no-such-blastp: No such file or directory"}},
        MissingToolCase{"not_executable",
                        kMkdbStub,
                        "@/not-executable",
                        {2, "Error: cannot start @/not-executable: Permission denied"}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace panrbh::testing
