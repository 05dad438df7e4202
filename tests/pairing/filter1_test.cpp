#include "pairing/filter1.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/layout.h"
#include "platform/fs.h"
#include "support/run_rig.h"

namespace panrbh {
namespace {

using testing::read_file;
using testing::RunRig;
using testing::write_file;

// A hit line of the search tool's tabular format; only fields 1 to 4 matter here.
std::string hit(const std::string& q, const std::string& s, const std::string& identity,
                const std::string& length) {
  return q + "\t" + s + "\t" + identity + "\t" + length + "\t3\t0\t1\t150\t1\t150\t1e-50\t200";
}

LengthTable lengths(std::initializer_list<std::pair<const char*, int64_t>> entries) {
  LengthTable table;
  for (const auto& [id, n] : entries) table.insert(id, n);
  return table;
}

struct FilterCase {
  const char* name;
  std::string table;     // the hit table's content
  std::string expected;  // the best-hit file's content
  double identity = 50;
  double coverage = 70;
};

class BestHitFilter : public ::testing::TestWithParam<FilterCase> {};

// Proteins of the query strain: q1 has 200 residues, q2 100; q9 is missing from the table. The
// subjects have lengths too, as in a run, that would judge most cases otherwise were the coverage
// taken from the subject's length.
TEST_P(BestHitFilter, KeepsPassingFirstHitsOnly) {
  const FilterCase& c = GetParam();
  RunRig h;
  const LengthTable lenmaps =
      lengths({{"q1", 200}, {"q2", 100}, {"s1", 1000}, {"s5", 150}, {"s9", 400}});
  testing::make_dir("blastout");
  testing::make_dir("filter1");
  write_file("blastout/A.vs.B.out", c.table);
  filer1("A.vs.B.out", lenmaps, {c.identity, c.coverage}, h.console());
  EXPECT_EQ(read_file("filter1/A.vs.B.out"), c.expected);
  EXPECT_EQ(h.out(), "");
}

const std::string kQ1Pass = hit("q1", "s5", "62.5", "150");  // 62.5 >= 50, 0.75 >= 0.7
const std::string kQ1Later = hit("q1", "s9", "90.0", "190");

INSTANTIATE_TEST_SUITE_P(
    Cases, BestHitFilter,
    ::testing::Values(
        FilterCase{"FirstHitKeptLaterPassedOver", kQ1Pass + "\n" + kQ1Later + "\n", kQ1Pass + "\n"},
        // 130 / 200 = 0.65 < 0.7: q1 gets no line although its second hit would pass.
        FilterCase{"FailingFirstHitHidesLaterHits",
                   hit("q1", "s5", "62.5", "130") + "\n" + kQ1Later + "\n", ""},
        FilterCase{"FailingIdentity", hit("q1", "s5", "49.99", "200") + "\n", ""},
        FilterCase{"NonAdjacentLinesOfOneQuery",
                   kQ1Pass + "\n" + hit("q2", "s1", "80", "90") + "\n" + kQ1Later + "\n",
                   kQ1Pass + "\n" + hit("q2", "s1", "80", "90") + "\n"},
        // Both thresholds reached exactly: 50 >= 50 and 70 / 100 >= 70 / 100.0.
        FilterCase{"EqualityPassesBothTests", hit("q2", "s1", "50", "70") + "\n",
                   hit("q2", "s1", "50", "70") + "\n"},
        FilterCase{"EqualityAtOddThresholds", hit("q2", "s1", "33.3", "33") + "\n",
                   hit("q2", "s1", "33.3", "33") + "\n", 33.3, 33},
        FilterCase{"AlignmentLongerThanQuery", hit("q2", "s1", "90", "130") + "\n",
                   hit("q2", "s1", "90", "130") + "\n", 50, 125},
        // A query missing from the length table has 0 residues: 10 / 0 is infinite and passes.
        FilterCase{"MissingLengthInfiniteSharePasses", hit("q9", "s1", "90", "10") + "\n",
                   hit("q9", "s1", "90", "10") + "\n", 50, 1e300},
        // 0 / 0 is not a number and fails even a coverage threshold of 0; so does -1 / 0.
        FilterCase{"MissingLengthZeroAlignmentIsNaN", hit("q9", "s1", "90", "0") + "\n", "", 0, 0},
        FilterCase{"MissingLengthNegativeAlignment", hit("q9", "s1", "90", "-1") + "\n", "", 0, 0},
        // Fields that are not numbers count as 0.
        FilterCase{"NonNumberIdentityCountsAsZero", hit("q1", "s5", "n/a", "150") + "\n", "", 50},
        FilterCase{"NonNumberPassesAZeroThreshold", hit("q1", "s5", "n/a", "150") + "\n",
                   hit("q1", "s5", "n/a", "150") + "\n", 0, 70},
        FilterCase{"CrlfTableGivesLfFile", kQ1Pass + "\r\n" + hit("q2", "s1", "80", "90") + "\r\n",
                   kQ1Pass + "\n" + hit("q2", "s1", "80", "90") + "\n"},
        FilterCase{"EmptyLinesAndNoFinalLineFeed",
                   "\n\r\n" + kQ1Pass + "\n\n" + hit("q2", "s1", "80", "90"),
                   kQ1Pass + "\n" + hit("q2", "s1", "80", "90") + "\n"},
        // A first line without fields 3 and 4 makes the query met and is not written.
        FilterCase{"ShortFirstLineMeetsTheQuery", "q1\ts5\t90\n" + kQ1Later + "\n", ""},
        FilterCase{"EmptyTable", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FilterStage, FiltersEveryTableAndSurvivesOneThatCannotBeOpened) {
  // One slot: the failing job must hand it on, or the later tables would never be filtered.
  RunRig h(testing::rig_options("", 1));
  const LengthTable lenmaps = lengths({{"a1", 100}, {"b1", 100}, {"c1", 100}});
  testing::make_dir("blastout");
  write_file("blastout/A.vs.B.out", hit("a1", "b1", "99", "100") + "\n");
  ASSERT_EQ(::symlink("nowhere", "blastout/A.vs.C.out"), 0);
  write_file("blastout/C.vs.A.out", hit("c1", "a1", "10", "100") + "\n");
  filter_stage(h.plan(), lenmaps, h.pool(), h.console(), PairsMade());
  EXPECT_EQ(h.out(), "openblastoutERR: open blastout/A.vs.C.out: No such file or directory\n");
  EXPECT_EQ(testing::list("filter1"), (std::vector<std::string>{"A.vs.B.out", "C.vs.A.out"}));
  EXPECT_EQ(read_file("filter1/A.vs.B.out"), hit("a1", "b1", "99", "100") + "\n");
  EXPECT_EQ(read_file("filter1/C.vs.A.out"), "");
}

// Of the strains' own pairs only the hit tables this run made are filtered: a table and a
// best-hit file an earlier run left for a search that failed this time are not read, and the
// best-hit file goes. Other entries of blastout/ are filtered as ever, but never handed on.
TEST(FilterStage, ReadsOnlyTheHitTablesThisRunMade) {
  RunRig h;
  h.add_entry("A.fasta");
  h.add_entry("B.fasta");
  const LengthTable lenmaps = lengths({{"a1", 100}, {"b1", 100}});
  testing::make_dir("blastout");
  testing::make_dir("filter1");
  write_file("blastout/A.vs.B.out", hit("a1", "b1", "99", "100") + "\n");
  write_file("filter1/A.vs.B.out", hit("a1", "b1", "99", "100") + "\n");
  write_file("blastout/B.vs.A.out", hit("b1", "a1", "99", "100") + "\n");
  write_file("blastout/old.vs.gone.out", hit("o1", "g1", "99", "100") + "\n");
  PairsMade tables(2);
  tables.mark(1, 0);
  const PairsMade written = filter_stage(h.plan(), lenmaps, h.pool(), h.console(), tables);
  EXPECT_EQ(h.out(), "");
  EXPECT_EQ(testing::list("filter1"), (std::vector<std::string>{"B.vs.A.out", "old.vs.gone.out"}));
  EXPECT_TRUE(written.has(1, 0));
  EXPECT_FALSE(written.has(0, 1));
}

TEST(FilterStage, MissingHitTableFolderGivesEmptyFilterFolder) {
  RunRig h;
  filter_stage(h.plan(), LengthTable(), h.pool(), h.console(), PairsMade());
  EXPECT_EQ(h.out(), "");
  EXPECT_EQ(platform::entry_kind(kFilter1Dir), platform::EntryKind::Directory);
  EXPECT_TRUE(testing::list("filter1").empty());
}

TEST(FilterStage, BestHitFileThatCannotBeCreatedIsReported) {
  RunRig h;
  testing::make_dir("blastout");
  write_file("blastout/A.vs.B.out", hit("a1", "b1", "99", "100") + "\n");
  write_file("filter1", "not a folder");
  filter_stage(h.plan(), LengthTable(), h.pool(), h.console(), PairsMade());
  EXPECT_EQ(h.out(),
            "Error: mkdir filter1: Not a directory\n"
            "createfilter1Err: create filter1/A.vs.B.out: Not a directory\n");
}

}  // namespace
}  // namespace panrbh
