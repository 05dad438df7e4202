// MMseqs2 hits as blastp's hit tables: our IDs whatever the header style, the columns counted
// from the CIGAR string, blastp's number formats, the e-value for one strain's database, the
// stop codon blastp aligns and MMseqs2 does not, blastp's order, and the re-check's choice of
// queries and its lines in place of MMseqs2's.
#include "search/mmseqs_hits.h"

#include <gtest/gtest.h>

#include <ostream>

#include "core/line_reader.h"
#include "platform/fs.h"
#include "search/feed_strain.h"
#include "support/scratch.h"

namespace panrbh {
namespace {

using testing::read_file;
using testing::ScratchDir;

// Strain A: 1 gi-style header with a description and CRLF lines ending in '*'; 2 Swiss-Prot
// style with a tab, in lower case; 3 without a sequence. Strain B: 4 a local ID ending in '*';
// 5 a bar inside the ID.
ProteinSet two_strains() {
  ProteinSetBuilder builder;
  feed(builder,
       ">gi|123|ref|NP_1.1| DNA polymerase\r\nMKVLA\r\nAGIV*\r\n"
       ">sp|P1|X_Y\tdescription after a tab\nmkvlaagiv\n"
       ">empty no sequence\n");
  feed(builder, ">lcl|xyz\nMKVLAAGIV*\n>A|B\nMKVLAAGIVX\n");
  return builder.take();
}

TEST(MmseqsProteins, IdsAreTheStrainFilesOwnAndMmseqs2SeesOnlyNumbers) {
  ProteinSet set = two_strains();
  ASSERT_EQ(set.size(), 5u);
  std::vector<std::string> ids;
  for (size_t k = 0; k < set.size(); ++k) ids.emplace_back(set.id(k));
  EXPECT_EQ(ids, (std::vector<std::string>{"gi|123|ref|NP_1.1|", "sp|P1|X_Y", "empty", "lcl|xyz",
                                           "A|B"}));
  EXPECT_EQ(set.sequence(0), "MKVLAAGIV*");
  EXPECT_EQ(set.sequence(1), "mkvlaagiv");
  EXPECT_EQ(set.sequence(2), "");
  EXPECT_EQ(set.strain(3), 1u);
  EXPECT_EQ(set.ordinal(4), 1u);
  ASSERT_EQ(set.strain_count(), 2u);
  EXPECT_EQ((std::vector<size_t>{set.first(0), set.first(1), set.first(2)}),
            (std::vector<size_t>{0, 3, 5}));
  EXPECT_EQ((std::vector<int64_t>{set.residues(0), set.residues(1)}),
            (std::vector<int64_t>{19, 20}));
  EXPECT_EQ(set.total_residues(), 39);
  // Proteins 1 and 4 spell their sequence alike and share one copy of it; protein 3 has none.
  EXPECT_EQ(set.spelling_count(), 3u);
  EXPECT_EQ(set.spelling(3), set.spelling(0));
  EXPECT_EQ(set.spelling(2), ProteinSet::kNoSequence);
  // Protein 3 has no sequence and is left out; the numbers still count it.
  EXPECT_EQ(numbered_fasta(set), ">1\nMKVLAAGIV*\n>2\nmkvlaagiv\n>4\nMKVLAAGIV*\n>5\nMKVLAAGIVX\n");
  // Wide enough for the smallest strain: 1e-3 x 39 / 19.
  EXPECT_DOUBLE_EQ(search_evalue(set, 1e-3), 1e-3 * 39 / 19);
}

TEST(MmseqsProteins, TheNumberedFastaIsWrittenInBlocksNeverWhole) {
  const ProteinSet set = two_strains();
  const std::string whole = numbered_fasta(set);
  // Blocks of 25 bytes or more, each of whole records.
  std::vector<std::string> blocks;
  numbered_fasta(
      set, [&](std::string_view b) { blocks.emplace_back(b); }, 25);
  EXPECT_EQ(blocks, (std::vector<std::string>{">1\nMKVLAAGIV*\n>2\nmkvlaagiv\n",
                                              ">4\nMKVLAAGIV*\n>5\nMKVLAAGIVX\n"}));
  ScratchDir dir;
  ASSERT_TRUE(write_numbered_fasta(set, dir / "all.fasta").ok());
  EXPECT_EQ(read_file(dir / "all.fasta"), whole);
  EXPECT_EQ(platform::entry_kind(dir / "all.fasta.partial"), platform::EntryKind::Missing);
  // A folder that is not there: the failure is told and nothing is left.
  EXPECT_FALSE(write_numbered_fasta(set, dir / "missing/all.fasta").ok());
  EXPECT_EQ(platform::entry_kind(dir / "missing"), platform::EntryKind::Missing);
}

struct CountCase {
  std::string name;
  std::string cigar;
  std::string query, subject;
  int64_t qstart, qend, tstart, tend;
  std::optional<AlignmentCounts> expected;  // identities, length, mismatches, openings, gaps
};
void PrintTo(const CountCase& c, std::ostream* os) {
  *os << c.name;
}

class CountColumns : public ::testing::TestWithParam<CountCase> {};

TEST_P(CountColumns, FromTheCigarOverOurSequences) {
  const CountCase& c = GetParam();
  std::optional<AlignmentCounts> got =
      count_columns(c.cigar, c.query, c.subject, c.qstart, c.qend, c.tstart, c.tend);
  ASSERT_EQ(got.has_value(), c.expected.has_value());
  if (!got) return;
  EXPECT_EQ(got->identities, c.expected->identities);
  EXPECT_EQ(got->length, c.expected->length);
  EXPECT_EQ(got->mismatches, c.expected->mismatches);
  EXPECT_EQ(got->gap_openings, c.expected->gap_openings);
  EXPECT_EQ(got->gap_columns, c.expected->gap_columns);
}

INSTANTIATE_TEST_SUITE_P(
    MmseqsHits, CountColumns,
    ::testing::Values(
        CountCase{"identical", "5M", "MKVLA", "MKVLA", 1, 5, 1, 5, AlignmentCounts{5, 5, 0, 0, 0}},
        CountCase{"case_ignored", "5M", "mkvLA", "MKVla", 1, 5, 1, 5,
                  AlignmentCounts{5, 5, 0, 0, 0}},
        CountCase{"x_against_x_is_identical", "3M", "MXV", "MXW", 1, 3, 1, 3,
                  AlignmentCounts{2, 3, 1, 0, 0}},
        // I: a query residue against a gap; D: a subject residue against a gap.
        CountCase{"insertion", "3M2I3M", "MKVGGLAA", "MKVLAA", 1, 8, 1, 6,
                  AlignmentCounts{6, 8, 0, 1, 2}},
        CountCase{"deletion_with_mismatch", "2M3D2M", "MKAW", "MKPPPAA", 1, 4, 1, 7,
                  AlignmentCounts{3, 7, 1, 1, 3}},
        CountCase{"adjacent_runs_open_twice", "2M1D1I2M", "MKQAA", "MKPAA", 1, 5, 1, 5,
                  AlignmentCounts{4, 6, 0, 2, 2}},
        CountCase{"starts_inside", "3M", "xxMKV", "yMKA", 3, 5, 2, 4,
                  AlignmentCounts{2, 3, 1, 0, 0}},
        CountCase{"empty", "", "MKV", "MKV", 1, 3, 1, 3, std::nullopt},
        CountCase{"no_count", "M", "MKV", "MKV", 1, 1, 1, 1, std::nullopt},
        CountCase{"zero_count", "0M3M", "MKV", "MKV", 1, 3, 1, 3, std::nullopt},
        CountCase{"unknown_operation", "3X", "MKV", "MKV", 1, 3, 1, 3, std::nullopt},
        CountCase{"count_without_operation", "3M2", "MKV", "MKV", 1, 3, 1, 3, std::nullopt},
        CountCase{"past_the_query", "4M", "MKV", "MKVL", 1, 4, 1, 4, std::nullopt},
        CountCase{"past_the_subject_by_a_deletion", "2M3D", "MK", "MKVL", 1, 2, 1, 5, std::nullopt},
        CountCase{"ends_do_not_match", "3M", "MKVL", "MKVL", 1, 4, 1, 3, std::nullopt},
        CountCase{"start_zero", "3M", "MKV", "MKV", 0, 2, 1, 3, std::nullopt}),
    [](const auto& info) { return info.param.name; });

struct FormatCase {
  double value;
  std::string text;
};

TEST(MmseqsHits, EvaluesAndBitScoresAsBlastpWritesThem) {
  const std::vector<FormatCase> evalues = {{0, "0.0"},
                                           {1e-181, "0.0"},
                                           {1.234e-180, "1.23e-180"},
                                           {2.5e-10, "2.50e-10"},
                                           {8.94e-4, "8.94e-04"},
                                           {0.0009, "0.001"},
                                           {0.05, "0.050"},
                                           {0.5, "0.50"},
                                           {5.25, "5.2"},
                                           {50, "50"}};
  for (const FormatCase& c : evalues) EXPECT_EQ(blast_evalue_text(c.value), c.text) << c.value;
  const std::vector<FormatCase> bits = {{45, "45.0"},   {99.9, "99.9"},   {99.95, "99"},
                                        {1209, "1209"}, {99999, "99999"}, {123456, "1.235e+05"},
                                        {27.25, "27.2"}};
  for (const FormatCase& c : bits) EXPECT_EQ(blast_bits_text(c.value), c.text) << c.value;
}

struct HitCase {
  std::string name;
  std::string line;
  double max_evalue;
  HitOutcome outcome;
  std::string table_line;  // when kept
};
void PrintTo(const HitCase& c, std::ostream* os) {
  *os << c.name;
}

class ConvertHit : public ::testing::TestWithParam<HitCase> {};

TEST_P(ConvertHit, GivesBlastpsTwelveColumnsWithOurIds) {
  const HitCase& c = GetParam();
  ProteinSet set = two_strains();
  ConvertedHit hit;
  ASSERT_EQ(convert_hit(c.line, set, c.max_evalue, hit), c.outcome);
  if (c.outcome == HitOutcome::Kept) {
    EXPECT_EQ(hit.line, c.table_line);
  }
  // The stage counts which proteins found themselves.
  if (c.outcome == HitOutcome::SelfHit) {
    EXPECT_EQ(hit.query + 1, std::stoul(c.line));
  }
}

INSTANTIATE_TEST_SUITE_P(
    MmseqsHits, ConvertHit,
    ::testing::Values(
        // Both proteins end in '*' right after the alignment: blastp aligns the stops too. The
        // e-value is for strain B alone: 1e-10 x 20 / 39.
        HitCase{"stops_after_the_alignment", "1\t4\t1.000E-10\t50\t20\t1\t9\t1\t9\t9M", 1e-3,
                HitOutcome::Kept,
                "gi|123|ref|NP_1.1|\tlcl|xyz\t100.000\t10\t0\t0\t1\t10\t1\t10\t5.13e-11\t20.0"},
        HitCase{"stop_on_one_side_only", "1\t5\t1.000E-10\t50\t20\t1\t9\t1\t9\t9M", 1e-3,
                HitOutcome::Kept,
                "gi|123|ref|NP_1.1|\tA|B\t100.000\t9\t0\t0\t1\t9\t1\t9\t5.13e-11\t20.0"},
        HitCase{"stops_not_right_after", "1\t4\t1.000E-10\t50\t20\t1\t8\t1\t8\t8M", 1e-3,
                HitOutcome::Kept,
                "gi|123|ref|NP_1.1|\tlcl|xyz\t100.000\t8\t0\t0\t1\t8\t1\t8\t5.13e-11\t20.0"},
        HitCase{"lower_case_and_gaps", "2\t5\t0.000E+00\t40\t230\t1\t9\t1\t9\t4M1I1D4M", 1e-3,
                HitOutcome::Kept, "sp|P1|X_Y\tA|B\t80.000\t10\t0\t2\t1\t9\t1\t9\t0.0\t230"},
        HitCase{"subject_strain_a", "4\t2\t1.000E-10\t50\t20\t1\t9\t1\t9\t9M", 1e-3,
                HitOutcome::Kept,
                "lcl|xyz\tsp|P1|X_Y\t100.000\t9\t0\t0\t1\t9\t1\t9\t4.87e-11\t20.0"},
        HitCase{"same_strain", "1\t2\t1.000E-10\t50\t20\t1\t9\t1\t9\t9M", 1e-3,
                HitOutcome::SameStrain, ""},
        HitCase{"itself", "2\t2\t1.000E-10\t50\t20\t1\t9\t1\t9\t9M", 1e-3, HitOutcome::SelfHit, ""},
        // 2e-3 x 20 / 39 = 1.03e-3 is over the cut-off of one strain's database.
        HitCase{"over_the_cutoff", "1\t4\t2.000E-03\t50\t20\t1\t9\t1\t9\t9M", 1e-3,
                HitOutcome::OverCutoff, ""},
        HitCase{"at_the_cutoff", "1\t4\t1.900E-03\t50\t20\t1\t9\t1\t9\t9M", 1e-3, HitOutcome::Kept,
                "gi|123|ref|NP_1.1|\tlcl|xyz\t100.000\t10\t0\t0\t1\t10\t1\t10\t0.001\t20.0"},
        HitCase{"e_value_below_a_double", "1\t4\t1.000E-400\t50\t20\t1\t9\t1\t9\t9M", 1e-3,
                HitOutcome::Kept,
                "gi|123|ref|NP_1.1|\tlcl|xyz\t100.000\t10\t0\t0\t1\t10\t1\t10\t0.0\t20.0"},
        HitCase{"nine_columns", "1\t4\t1.000E-10\t50\t20\t1\t9\t1\t9", 1e-3, HitOutcome::Malformed,
                ""},
        HitCase{"protein_zero", "0\t4\t1.000E-10\t50\t20\t1\t9\t1\t9\t9M", 1e-3,
                HitOutcome::Malformed, ""},
        HitCase{"protein_past_the_last", "1\t6\t1.000E-10\t50\t20\t1\t9\t1\t9\t9M", 1e-3,
                HitOutcome::Malformed, ""},
        HitCase{"an_id_not_a_number", "NP_1.1\t4\t1.000E-10\t50\t20\t1\t9\t1\t9\t9M", 1e-3,
                HitOutcome::Malformed, ""},
        HitCase{"negative_e_value", "1\t4\t-1\t50\t20\t1\t9\t1\t9\t9M", 1e-3, HitOutcome::Malformed,
                ""},
        // The protein without a sequence cannot be aligned.
        HitCase{"empty_sequence", "3\t4\t1.000E-10\t50\t20\t1\t1\t1\t1\t1M", 1e-3,
                HitOutcome::Malformed, ""}),
    [](const auto& info) { return info.param.name; });

ConvertedHit hit(uint32_t query, uint32_t subject_strain, uint32_t subject_ordinal, double evalue,
                 int64_t score, std::string line) {
  ConvertedHit h;
  h.query = query;
  h.subject_strain = subject_strain;
  h.subject_ordinal = subject_ordinal;
  h.evalue = evalue;
  h.score = score;
  h.line = std::move(line);
  return h;
}

std::vector<std::string> lines(std::span<const ConvertedHit> table) {
  std::vector<std::string> out;
  for (const ConvertedHit& h : table) out.push_back(h.line);
  return out;
}

TEST(MmseqsHits, TablesListQueriesInFileOrderAndEachQuerysHitsAsBlastpDoes) {
  ProteinSet set = two_strains();
  HitTables tables(2);
  // Added in MMseqs2's order, which follows neither.
  tables.add(hit(1, 1, 0, 1e-20, 90, "q2 best"));
  tables.add(hit(0, 1, 0, 1e-5, 60, "q1 weaker e-value"));
  tables.add(hit(0, 1, 0, 1e-10, 50, "q1 lower score"));
  tables.add(hit(3, 0, 1, 1e-9, 70, "B to A"));
  tables.add(hit(0, 1, 1, 1e-10, 60, "q1 best"));
  // Equal e-value and score: the later protein of the subject file first.
  tables.add(hit(1, 1, 0, 1e-30, 100, "q2 tie, first protein"));
  tables.add(hit(1, 1, 1, 1e-30, 100, "q2 tie, second protein"));
  tables.finish(set);
  EXPECT_EQ(
      lines(tables.table(0, 1)),
      (std::vector<std::string>{"q1 best", "q1 lower score", "q1 weaker e-value",
                                "q2 tie, second protein", "q2 tie, first protein", "q2 best"}));
  EXPECT_EQ(lines(tables.table(1, 0)), std::vector<std::string>{"B to A"});
  EXPECT_TRUE(tables.table(0, 0).empty());
  EXPECT_TRUE(tables.table(1, 1).empty());
}

struct NearCase {
  std::string name;
  double identity;
  int64_t length;  // of a 100-residue query: the coverage in percent
  int64_t gap_columns;
  bool near;
};
void PrintTo(const NearCase& c, std::ostream* os) {
  *os << c.name;
}

class NearThresholds : public ::testing::TestWithParam<NearCase> {};

// Thresholds 50 % identity and 70 % coverage, margins 2 and 5 points and 30 gap columns: the band
// takes its lower edges (48 %, 65 %) and leaves out its upper ones (52 %, 75 %).
TEST_P(NearThresholds, PicksTheQueriesBlastpCouldJudgeOtherwise) {
  const NearCase& c = GetParam();
  ConvertedHit first;
  first.identity = c.identity;
  first.length = c.length;
  first.gap_columns = c.gap_columns;
  EXPECT_EQ(near_thresholds(first, 100, 50, 70, RecheckMargins{}), c.near);
}

INSTANTIATE_TEST_SUITE_P(MmseqsHits, NearThresholds,
                         ::testing::Values(NearCase{"clear_pass", 80, 95, 0, false},
                                           NearCase{"identity_just_below", 49, 90, 0, true},
                                           NearCase{"identity_just_above", 51.9, 90, 0, true},
                                           NearCase{"identity_at_the_margin", 52, 90, 0, false},
                                           NearCase{"identity_at_the_lower_edge", 48, 90, 0, true},
                                           NearCase{"identity_far_below", 47.9, 90, 0, false},
                                           NearCase{"coverage_just_below", 80, 66, 0, true},
                                           NearCase{"coverage_just_above", 80, 74, 0, true},
                                           NearCase{"coverage_at_the_upper_edge", 80, 75, 0, false},
                                           NearCase{"coverage_at_the_lower_edge", 80, 65, 0, true},
                                           NearCase{"coverage_far_below", 80, 64, 0, false},
                                           NearCase{"both_far_off", 40, 72, 0, false},
                                           NearCase{"many_gap_columns", 80, 95, 30, true},
                                           NearCase{"fewer_gap_columns", 80, 95, 29, false},
                                           NearCase{"gaps_but_far_below", 45, 95, 40, false}),
                         [](const auto& info) { return info.param.name; });

TEST(MmseqsHits, BorderlineQueriesAreJudgedByTheirFirstHit) {
  ProteinSet set = two_strains();
  HitTables tables(2);
  // Query 1 (10 residues): its first hit covers 10 of 10 at 49 % identity; query 2 (9 residues):
  // its first hit is clear, a later one is borderline.
  ConvertedHit a = hit(0, 1, 0, 1e-9, 50, "");
  a.identity = 49;
  a.length = 10;
  ConvertedHit b = hit(1, 1, 0, 1e-9, 50, "");
  b.identity = 90;
  b.length = 9;
  ConvertedHit c = hit(1, 1, 1, 1e-5, 30, "");
  c.identity = 49;
  c.length = 9;
  for (ConvertedHit* h : {&a, &b, &c}) tables.add(*h);
  tables.finish(set);
  EXPECT_EQ(borderline_queries(tables.table(0, 1), set, 50, 70, RecheckMargins{}),
            std::vector<uint32_t>{0});
  EXPECT_EQ(queries_fasta(set, {0, 1}), ">gi|123|ref|NP_1.1|\nMKVLAAGIV*\n>sp|P1|X_Y\nmkvlaagiv\n");
}

TEST(MmseqsHits, ReCheckedQueriesTakeBlastpsLinesInPlace) {
  ProteinSet set = two_strains();
  HitTables tables(2);
  tables.add(hit(0, 1, 0, 1e-9, 50, "mm q1 a"));
  tables.add(hit(0, 1, 1, 1e-8, 40, "mm q1 b"));
  tables.add(hit(1, 1, 0, 1e-9, 50, "mm q2"));
  tables.add(hit(2, 1, 0, 1e-9, 50, "mm q3"));
  tables.finish(set);
  const std::span<const ConvertedHit> t = tables.table(0, 1);
  const std::string q1 = "gi|123|ref|NP_1.1|\tlcl|xyz\t48.000\t10\n";
  const std::string q2 = "sp|P1|X_Y\tA|B\t50.000\t9\n";

  // No re-check: the converted lines.
  EXPECT_EQ(table_text(t, {}, {}), "mm q1 a\nmm q1 b\nmm q2\nmm q3\n");
  // Queries 1 and 2 searched again in one search with query 4, whose lines belong to another
  // table: blastp's lines stand where theirs stood.
  const std::string q4 = "lcl|xyz\tsp|P1|X_Y\t50.000\t9\n";
  std::optional<QueryLines> found = lines_by_query(q1 + q1 + q4 + q2, set, {0, 1, 3});
  ASSERT_TRUE(found.has_value());
  const std::vector<uint32_t> rechecked = {0, 1};
  EXPECT_EQ(table_text(t, rechecked, *found), q1 + q1 + q2 + "mm q3\n");
  // blastp found nothing for query 2: it has no lines at all.
  found = lines_by_query(q1, set, {0, 1});
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(table_text(t, rechecked, *found), q1 + "mm q3\n");
  // A line for a query blastp was not asked about: its output cannot be trusted.
  EXPECT_EQ(lines_by_query(q1 + q2, set, {0}), std::nullopt);
}

}  // namespace
}  // namespace panrbh
