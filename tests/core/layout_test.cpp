/*
 * Checks the pure text rules behind a run's names and numbers: strain names from file names,
 * protein ids from header lines, paths in the run folder, database names BLAST+ can take, and
 * number parsing. The path checks compare whole strings, so a changed separator, folder or escape
 * shows up here.
 */
#include "core/layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/numbers.h"
#include "core/run_plan.h"

namespace panrbh {
namespace {

// The text is cut wherever it stands and with case respected: a.fastab.fasta loses two pieces and
// keeps a and b.
TEST(StrainName, RemovesEveryFastaInOnePass) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"A.fasta", "A"},           {"x.fasta.fasta", "x"},
      {"B.faa", "B.faa"},         {"B.FASTA", "B.FASTA"},
      {"a.fastab.fasta", "ab"},   {"GCF_000005845.2.fasta", "GCF_000005845.2"},
      {".fas.fastata", ".fasta"},  // one pass: what the removal joins stays
  };
  for (const auto& [entry, strain] : cases) EXPECT_EQ(strain_name(entry), strain) << entry;
}

// The first byte is dropped unseen, so AB>C gives B>C, and a blank right after it leaves an empty
// id.
TEST(ProteinId, RunsFromTheSecondByteToTheFirstSpaceOrTab) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {">p1 kinase", "p1"},
      {">p1\tkinase one", "p1"},
      {">p1", "p1"},
      {">", ""},
      {"> p1", ""},
      {" >p1", ">p1"},
      {"AB>C", "B>C"},
      {">gi|10957100|ref|NP_057962.1| anthranilate", "gi|10957100|ref|NP_057962.1|"},
  };
  for (const auto& [header, id] : cases) EXPECT_EQ(protein_id(header), id) << header;
}

TEST(RunFolderNames, UseTheNativeSeparator) {
  EXPECT_EQ(db_path("A"), "db/A");
  EXPECT_EQ(hit_table_name("A", "B"), "A.vs.B.out");
  EXPECT_EQ(pairing_file_name("A", "B"), "A_B.out");
  EXPECT_EQ(input_path("in/", "A.fasta"), "in//A.fasta");
  Options options;
  // The thresholds enter the table's name as text, so 50.0 keeps its zero.
  options.identity_text = "30";
  options.coverage_text = "50.0";
  RunPlan plan = make_plan(options, {});
  EXPECT_EQ(plan.regrouped_table_path, "./PG_30_50.0.txt");
  EXPECT_EQ(plan.regrouped_table_staged, ".panrbh/tables/PG_30_50.0.txt");
  EXPECT_EQ(plan.pg_table_path, "./PG.tab.txt");
}

// BLAST+ splits database names at blanks and quotes; such names are escaped, and no two strain
// names may meet in one database name.
TEST(Layout, DatabaseNamesBlastTakesWhole) {
  EXPECT_EQ(db_path("GCF_000005845.2"), "db/GCF_000005845.2");
  EXPECT_EQ(db_path("a&b;$c'd\xc3\xbc"), "db/a&b;$c'd\xc3\xbc");
  EXPECT_EQ(db_path("a b"), "db/a%20b");
  EXPECT_EQ(db_path("a\"b\tc"), "db/a%22b%09c");
  EXPECT_EQ(db_path("5%"), "db/5%25");
  // The percent sign is escaped too, as in 5%25, which keeps a name that already holds %20 apart
  // from one with a real blank.
  EXPECT_NE(blast_name("a b"), blast_name("a%20b"));
  EXPECT_FALSE(blast_splits("in/A.fasta"));
  EXPECT_TRUE(blast_splits("my in/A.fasta"));
  EXPECT_TRUE(blast_splits("in/\"A\".fasta"));
}

TEST(Numbers, CheckedParsingTakesTheWholeText) {
  EXPECT_EQ(parse_double("62.5"), 62.5);
  EXPECT_EQ(parse_double("+7e1"), 70.0);
  EXPECT_EQ(parse_double("-0.5"), -0.5);
  for (const char* bad : {"", "50%", " 50", "50 ", "abc", "+", "++1", "0x10"}) {
    EXPECT_FALSE(parse_double(bad).has_value()) << bad;
  }
  EXPECT_EQ(parse_int64("-12"), -12);
  EXPECT_EQ(parse_int64("+3"), 3);
  // 9223372036854775808 is one more than an int64_t can hold: overflow is refused, not clamped.
  for (const char* bad : {"", "1.5", "9223372036854775808", "12a"}) {
    EXPECT_FALSE(parse_int64(bad).has_value()) << bad;
  }
  EXPECT_EQ(double_or_zero("x"), 0.0);
  EXPECT_EQ(int64_or_zero("150"), 150);
}

}  // namespace
}  // namespace panrbh
