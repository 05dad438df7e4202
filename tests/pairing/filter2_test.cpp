#include "pairing/filter2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/run_rig.h"

namespace panrbh {
namespace {

using testing::exists;
using testing::read_file;
using testing::RunRig;
using testing::write_file;

// A best-hit line: query, subject and the rest of the twelve fields.
std::string line(const std::string& q, const std::string& s) {
  return q + "\t" + s + "\t90.0\t100\t10\t0\t1\t100\t1\t100\t1e-40\t180\n";
}

struct PairCase {
  const char* name;
  std::string forward;   // filter1/A.vs.B.out
  std::string backward;  // filter1/B.vs.A.out
  std::string expected;  // filter2/A_B.out
};

class Pairing : public ::testing::TestWithParam<PairCase> {};

TEST_P(Pairing, WritesReciprocalPairsInPartnerOrder) {
  const PairCase& c = GetParam();
  RunRig h;
  testing::make_dir("filter1");
  testing::make_dir("filter2");
  write_file("filter1/A.vs.B.out", c.forward);
  write_file("filter1/B.vs.A.out", c.backward);
  filter2("filter1/A.vs.B.out", "filter1/B.vs.A.out", "A", "B", h.console());
  EXPECT_EQ(read_file("filter2/A_B.out"), c.expected);
  EXPECT_EQ(h.out(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Pairing,
    ::testing::Values(
        // b1's best hit in A is a9, so a1/b1 is no pair; the pairs follow B's order.
        PairCase{"WorkedExample", line("a1", "b1") + line("a2", "b2") + line("a3", "b3"),
                 line("b3", "a3") + line("b1", "a9") + line("b2", "a2"), "A\tB\na3\tb3\na2\tb2\n"},
        PairCase{"NoReciprocalHitGivesHeaderAlone", line("a1", "b1"), line("b2", "a1"), "A\tB\n"},
        PairCase{"BothFilesEmpty", "", "", "A\tB\n"},
        // CR LF line ends stay beyond field 2; empty lines and a lone LF are passed over.
        PairCase{"CrlfAndEmptyLines", "\n" + line("a1", "b1") + "\r\n\n",
                 "\r\n" + std::string("b1\ta1\t90\t100\r\n") + "\n", "A\tB\na1\tb1\n"},
        // Lines longer than one byte but without a tab have no field 2.
        PairCase{"LinesWithoutTabIgnored", "a1\n" + line("a2", "b2"), "a1\n" + line("b2", "a2"),
                 "A\tB\na2\tb2\n"},
        PairCase{"LastLineWithoutLineFeed", line("a1", "b1"), "b1\ta1\t90", "A\tB\na1\tb1\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PairingStage, PairsEveryTwoStrainsInStrainOrder) {
  // Strain order is the order of the strain files: "E.coli.fasta" < "E.coli.h7.fasta". The
  // best-hit file of the later strain sorts first ("E.coli.h7.vs..." < "E.coli.vs..."), which
  // must not turn the pairing file round. Names holding ".out" and ".vs." pair as well.
  const std::vector<std::string> strains = {"E.coli", "E.coli.h7", "x.out", "y.vs.z"};
  RunRig h;
  for (const std::string& s : strains) h.add_entry(s + ".fasta");
  testing::make_dir("filter1");
  testing::make_dir("filter2");
  for (const std::string& a : strains) {
    for (const std::string& b : strains) {
      if (a != b) write_file("filter1/" + a + ".vs." + b + ".out", line(a + "_p", b + "_p"));
    }
  }
  write_file("filter1/old.vs.gone.out", line("o1", "g1"));  // left by an earlier run
  pairing_stage(h.plan(), h.console(), PairsMade::all(h.plan().strain_count()));
  EXPECT_EQ(h.out(), "");
  std::vector<std::string> made;
  for (size_t i = 0; i < strains.size(); ++i) {
    for (size_t j = i + 1; j < strains.size(); ++j) {
      const std::string& a = strains[i];
      const std::string& b = strains[j];
      std::string name = a + "_" + b + ".out";
      made.push_back(name);
      ASSERT_TRUE(exists("filter2/" + name)) << name;
      EXPECT_EQ(read_file("filter2/" + name), a + "\t" + b + "\n" + a + "_p\t" + b + "_p\n");
    }
  }
  std::sort(made.begin(), made.end());
  EXPECT_EQ(testing::list("filter2"), made);
}

TEST(PairingStage, MissingPartnerFileGivesHeaderAlone) {
  RunRig h;
  h.add_entry("A.fasta");
  h.add_entry("B.fasta");
  testing::make_dir("filter1");
  testing::make_dir("filter2");
  write_file("filter1/A.vs.B.out", line("a1", "b1"));
  pairing_stage(h.plan(), h.console(), PairsMade::all(h.plan().strain_count()));
  EXPECT_EQ(h.out(), "openfilter1file2Err: open filter1/B.vs.A.out: No such file or directory\n");
  EXPECT_EQ(read_file("filter2/A_B.out"), "A\tB\n");
}

TEST(PairingStage, MissingFirstFileMakesNoPairingFile) {
  RunRig h;
  h.add_entry("A.fasta");
  h.add_entry("B.fasta");
  testing::make_dir("filter1");
  testing::make_dir("filter2");
  write_file("filter1/B.vs.A.out", line("b1", "a1"));
  // Nor does an earlier run's pairing file stay in its place.
  write_file("filter2/A_B.out", "A\tB\na1\tb1\n");
  pairing_stage(h.plan(), h.console(), PairsMade::all(h.plan().strain_count()));
  EXPECT_EQ(h.out(), "openfilter1fileErr: open filter1/A.vs.B.out: No such file or directory\n");
  EXPECT_TRUE(testing::list("filter2").empty());
}

// A pair without both best-hit files of this run pairs nothing, whatever filter1/ holds, and
// the stage names it and marks the run as failed.
TEST(PairingStage, ReadsOnlyTheBestHitFilesThisRunMade) {
  RunRig h;
  for (const char* s : {"A", "B", "C"}) h.add_entry(std::string(s) + ".fasta");
  testing::make_dir("filter1");
  testing::make_dir("filter2");
  const std::vector<std::string> strains = {"A", "B", "C"};
  for (const std::string& a : strains) {
    for (const std::string& b : strains) {
      if (a != b) write_file("filter1/" + a + ".vs." + b + ".out", line(a + "1", b + "1"));
    }
  }
  // Of A and C, only C's best hits are this run's.
  PairsMade best_hits(3);
  for (auto [a, b] : {std::pair{0, 1}, {1, 0}, {1, 2}, {2, 1}, {2, 0}}) best_hits.mark(a, b);
  PairingCounts counts = pairing_stage(h.plan(), h.console(), best_hits);
  EXPECT_EQ(read_file("filter2/A_B.out"), "A\tB\nA1\tB1\n");
  EXPECT_EQ(read_file("filter2/B_C.out"), "B\tC\nB1\tC1\n");
  EXPECT_EQ(read_file("filter2/A_C.out"), "A\tC\n");
  EXPECT_EQ(counts.pairs, 2u);
  EXPECT_EQ(counts.missing, (std::vector<std::pair<size_t, size_t>>{{0, 2}}));
  EXPECT_EQ(h.out(), "");
  EXPECT_EQ(h.err(),
            "panrbh: the tables lack 1 of 3 strain pairs, as this run has no hit table or "
            "best-hit file of them: A/C\n");
  EXPECT_TRUE(h.console().failure_seen());
}

// With a job per strain on a pool, the stage writes the same pairing files, counts the same and
// names the missing pairs in the same order as one after another: strains whose pairs are
// missing here and there, of pairing files of different sizes, so that the jobs end out of order.
TEST(PairingStage, AJobPerStrainGivesWhatOneAfterAnotherGives) {
  const std::vector<std::string> strains = {"S0", "S1", "S2", "S3", "S4", "S5", "S6", "S7"};
  const size_t n = strains.size();
  PairsMade best_hits(n);
  for (size_t a = 0; a < n; ++a) {
    for (size_t b = 0; b < n; ++b) {
      if (a != b && (a * 7 + b * 3) % 11 != 0) best_hits.mark(a, b);
    }
  }
  struct Outcome {
    std::vector<std::string> files;
    PairingCounts counts;
    std::string out, err;
  };
  auto run = [&](bool with_pool) {
    RunRig h(testing::rig_options("", 4));
    for (const std::string& s : strains) h.add_entry(s + ".fasta");
    testing::make_dir("filter1");
    testing::make_dir("filter2");
    for (size_t a = 0; a < n; ++a) {
      for (size_t b = 0; b < n; ++b) {
        if (a == b) continue;
        std::string text;
        // Strain pairs of the first strains get the most lines, so their jobs end last.
        for (size_t k = 0; k < (n - a) * 40 + b; ++k) {
          const std::string q = strains[a] + "_" + std::to_string(k);
          const std::string s = strains[b] + "_" + std::to_string(k % 3 == 0 ? k + 1 : k);
          text += line(q, s);
        }
        write_file("filter1/" + strains[a] + ".vs." + strains[b] + ".out", text);
      }
    }
    Outcome o;
    o.counts = pairing_stage(h.plan(), h.console(), best_hits, nullptr, nullptr,
                             with_pool ? &h.pool() : nullptr);
    for (size_t i = 0; i < n; ++i) {
      for (size_t j = i + 1; j < n; ++j) {
        o.files.push_back(read_file("filter2/" + strains[i] + "_" + strains[j] + ".out"));
      }
    }
    o.out = h.out();
    o.err = h.err();
    return o;
  };
  const Outcome one_by_one = run(false);
  const Outcome pooled = run(true);
  ASSERT_EQ(pooled.files.size(), one_by_one.files.size());
  for (size_t k = 0; k < pooled.files.size(); ++k) {
    EXPECT_EQ(pooled.files[k], one_by_one.files[k]) << "pairing file " << k;
  }
  EXPECT_FALSE(one_by_one.counts.missing.empty());
  EXPECT_GT(one_by_one.counts.pairs, 0u);
  EXPECT_EQ(pooled.counts.best_hits, one_by_one.counts.best_hits);
  EXPECT_EQ(pooled.counts.pairs, one_by_one.counts.pairs);
  EXPECT_EQ(pooled.counts.missing, one_by_one.counts.missing);
  EXPECT_EQ(pooled.out, one_by_one.out);
  EXPECT_EQ(pooled.err, one_by_one.err);
}

TEST(PairingStage, MissingPairsAreNamedAFewThenCounted) {
  const std::vector<std::string> strains = {"S0", "S1", "S2", "S3", "S4"};
  std::vector<std::pair<size_t, size_t>> missing;
  for (size_t j = 1; j < 5; ++j) missing.emplace_back(0, j);
  for (size_t j = 2; j < 5; ++j) missing.emplace_back(1, j);
  EXPECT_EQ(missing_pairs_note(strains, missing),
            "panrbh: the tables lack 7 of 10 strain pairs, as this run has no hit table or "
            "best-hit file of them: S0/S1, S0/S2, S0/S3, S0/S4, S1/S2 and 2 more");
}

TEST(PairingStage, PairingFileThatCannotBeCreatedIsReported) {
  RunRig h;
  h.add_entry("A.fasta");
  h.add_entry("B.fasta");
  testing::make_dir("filter1");
  write_file("filter1/A.vs.B.out", line("a1", "b1"));
  write_file("filter1/B.vs.A.out", line("b1", "a1"));
  write_file("filter2", "not a folder");
  pairing_stage(h.plan(), h.console(), PairsMade::all(h.plan().strain_count()));
  EXPECT_EQ(h.out(), "createfilter2Err: create filter2/A_B.out: Not a directory\n");
}

}  // namespace
}  // namespace panrbh
