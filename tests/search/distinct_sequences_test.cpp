// Each distinct sequence searched once: which proteins share a sequence (case aside), the keys
// MMseqs2 is given, and a hit of two sequences expanded to the hits of their proteins, equal to
// what the same alignment gives each protein pair in a search of all proteins: the e-value for
// the subject strain, the stop column, the order within a query, and what is left out.
#include "search/distinct_sequences.h"

#include <gtest/gtest.h>

#include <ostream>

#include "search/feed_strain.h"
#include "search/mmseqs_checks.h"

namespace panrbh {
namespace {

// Numbers (MMseqs2's names) 1 to 9; K: the sequence MKVLAAGIV*, in either case.
//   A: 1 a_k (K), 2 a_w (MWWWV), 3 a_k2 (K again, lower case: a paralog copy), 4 a_none (no
//      sequence)
//   B: 5 b_w (MWWWV), 6 b_k (K), 7 b_other (MKVLAPPPP)
//   C: 8 c_k (K, lower case), 9 c_w (mwwwv)
ProteinSet three_strains() {
  ProteinSetBuilder builder;
  feed(builder, ">a_k\nMKVLA\nAGIV*\n>a_w\nMWWWV\n>a_k2\nmkvlaagiv*\n>a_none\n");
  feed(builder, ">b_w\nMWWWV\n>b_k\nMKVLAAGIV*\n>b_other\nMKVLAPPPP\n");
  feed(builder, ">c_k\nmkvlaAGIV*\n>c_w\nmwwwv\n");
  return builder.take();
}

TEST(DistinctSequences, GroupsProteinsBySequenceCaseAside) {
  const ProteinSet set = three_strains();
  const DistinctSequences d = distinct_sequences(set);
  ASSERT_EQ(d.count(), 3u);
  // In the order of their first protein; each one's proteins in run order.
  EXPECT_EQ(std::vector<uint32_t>(d.proteins(0).begin(), d.proteins(0).end()),
            (std::vector<uint32_t>{0, 2, 5, 7}));
  EXPECT_EQ(std::vector<uint32_t>(d.proteins(1).begin(), d.proteins(1).end()),
            (std::vector<uint32_t>{1, 4, 8}));
  EXPECT_EQ(std::vector<uint32_t>(d.proteins(2).begin(), d.proteins(2).end()),
            std::vector<uint32_t>{6});
  EXPECT_EQ(d.of[3], DistinctSequences::kNone);
  EXPECT_EQ(d.proteins_searched(), 8u);
  // A query stands for its sequence by its first protein, a subject by its second; a sequence
  // of one protein by that one. The keys skip the protein without a sequence.
  EXPECT_EQ(d.first(0), 0u);
  EXPECT_EQ(d.subject(0), 2u);
  EXPECT_EQ(d.subject(2), 6u);
  EXPECT_EQ(d.query_key, (std::vector<uint32_t>{0, 1, 5}));
  EXPECT_EQ(d.subject_key, (std::vector<uint32_t>{2, 3, 5}));
  EXPECT_EQ(query_keys(d), "0\n1\n5\n");
  EXPECT_EQ(subject_keys(d), "2\n3\n5\n");
  EXPECT_EQ(self_entries(d), "0\t0\t65535\t0\n1\t1\t65535\t0\n5\t5\t65535\t0\n");
}

TEST(DistinctSequences, AProteinSetWithoutSequencesHasNone) {
  ProteinSetBuilder builder;
  feed(builder, ">x\n>y\n");
  const ProteinSet set = builder.take();
  const DistinctSequences d = distinct_sequences(set);
  EXPECT_EQ(d.count(), 0u);
  EXPECT_EQ(query_keys(d), "");
}

// The lines of the expanded hits, per table (query strain, subject strain).
std::map<std::pair<size_t, size_t>, std::vector<std::string>> expand(
    const ProteinSet& set, const std::vector<std::string>& lines) {
  const DistinctSequences d = distinct_sequences(set);
  HitTables tables(set.strain_count());
  for (const std::string& line : lines) {
    uint32_t self = 0;
    EXPECT_NE(expand_hit(line, set, d, 1e-3, tables, self), HitOutcome::Malformed) << line;
  }
  tables.finish(set);
  std::map<std::pair<size_t, size_t>, std::vector<std::string>> out;
  for (size_t a = 0; a < set.strain_count(); ++a) {
    for (size_t b = 0; b < set.strain_count(); ++b) {
      for (const ConvertedHit& h : tables.table(a, b)) out[{a, b}].push_back(h.line);
    }
  }
  return out;
}

// The same, from the lines a search of all proteins gives, each converted alone.
std::map<std::pair<size_t, size_t>, std::vector<std::string>> convert(
    const ProteinSet& set, const std::vector<std::string>& lines) {
  HitTables tables(set.strain_count());
  for (const std::string& line : lines) {
    ConvertedHit hit;
    if (convert_hit(line, set, 1e-3, hit) == HitOutcome::Kept) tables.add(std::move(hit));
  }
  tables.finish(set);
  std::map<std::pair<size_t, size_t>, std::vector<std::string>> out;
  for (size_t a = 0; a < set.strain_count(); ++a) {
    for (size_t b = 0; b < set.strain_count(); ++b) {
      for (const ConvertedHit& h : tables.table(a, b)) out[{a, b}].push_back(h.line);
    }
  }
  return out;
}

// The alignment of the two sequences, as MMseqs2 writes it for any two proteins carrying them.
std::string alignment(uint32_t q, uint32_t t, const std::string& rest) {
  return std::to_string(q) + "\t" + std::to_string(t) + "\t" + rest;
}

TEST(DistinctSequences, ExpandedHitsAreThoseOfASearchOfAllProteins) {
  const ProteinSet set = three_strains();
  // K against K (ends in '*': blastp's stop column is added), K against MKVLAPPPP and MWWWV
  // against MWWWV; the e-values tie where K meets its copies and b_other, so the score and
  // then the later subject protein decide.
  const std::string kk = "1.000E-10\t50\t20.5\t1\t9\t1\t9\t9M";
  const std::string ko = "1.000E-10\t40\t18.0\t1\t9\t1\t9\t9M";
  const std::string ww = "2.000E-08\t30\t15.0\t1\t5\t1\t5\t5M";
  // What the search of distinct sequences gives: each query's hit on itself, on its copy (the
  // subject protein of its own sequence) and on the others' subject proteins.
  const std::vector<std::string> distinct = {
      alignment(1, 1, kk), alignment(1, 3, kk), alignment(1, 7, ko), alignment(2, 2, ww),
      alignment(2, 5, ww), alignment(7, 7, ko), alignment(7, 3, ko)};
  // What a search of all proteins gives: every protein pair of those sequences.
  std::vector<std::string> all;
  for (uint32_t q : {1, 3, 6, 8}) {
    for (uint32_t t : {1, 3, 6, 8}) all.push_back(alignment(q, t, kk));
    all.push_back(alignment(q, 7, ko));
    all.push_back(alignment(7, q, ko));
  }
  for (uint32_t q : {2, 5, 9}) {
    for (uint32_t t : {2, 5, 9}) all.push_back(alignment(q, t, ww));
  }
  const auto expanded = expand(set, distinct);
  EXPECT_EQ(expanded, convert(set, all));

  // Spelled out for A against B: a_k and its paralog a_k2 (lower case) each list b_k before
  // b_other (higher score), with the stop column and the e-value for B alone (1e-10 x 24 / 64);
  // a_w finds b_w. Nothing of A against A.
  const std::string e = "\t3.75e-11\t20.5";
  EXPECT_EQ(
      expanded.at({0, 1}),
      (std::vector<std::string>{"a_k\tb_k\t100.000\t10\t0\t0\t1\t10\t1\t10" + e,
                                "a_k\tb_other\t55.556\t9\t4\t0\t1\t9\t1\t9\t3.75e-11\t18.0",
                                "a_w\tb_w\t100.000\t5\t0\t0\t1\t5\t1\t5\t7.50e-09\t15.0",
                                "a_k2\tb_k\t100.000\t10\t0\t0\t1\t10\t1\t10" + e,
                                "a_k2\tb_other\t55.556\t9\t4\t0\t1\t9\t1\t9\t3.75e-11\t18.0"}));
  EXPECT_EQ(expanded.count({0, 0}), 0u);
  // B against A: b_w, then b_k and b_other each on both K proteins of A, the later one first
  // (equal e-value and score).
  ASSERT_EQ(expanded.at({1, 0}).size(), 5u);
  EXPECT_EQ(expanded.at({1, 0})[1].substr(0, 9), "b_k\ta_k2\t");
  EXPECT_EQ(expanded.at({1, 0})[2].substr(0, 8), "b_k\ta_k\t");
  EXPECT_EQ(expanded.at({1, 0})[3].substr(0, 13), "b_other\ta_k2\t");
  EXPECT_EQ(expanded.at({1, 0})[4].substr(0, 12), "b_other\ta_k\t");
}

TEST(DistinctSequences, HitsOfProteinsThatStandForNoSequenceAreNotTheSearchs) {
  const ProteinSet set = three_strains();
  const DistinctSequences d = distinct_sequences(set);
  HitTables tables(3);
  uint32_t self = 99;
  const std::string rest = "1.000E-10\t50\t20.5\t1\t9\t1\t9\t9M";
  // The query protein on itself: a self hit of its sequence.
  EXPECT_EQ(expand_hit(alignment(1, 1, rest), set, d, 1e-3, tables, self), HitOutcome::SelfHit);
  EXPECT_EQ(self, 0u);
  // A query that is not its sequence's first protein, a subject that is not its subject protein,
  // a protein without a sequence, and a line that is no hit.
  EXPECT_EQ(expand_hit(alignment(3, 1, rest), set, d, 1e-3, tables, self), HitOutcome::Malformed);
  EXPECT_EQ(expand_hit(alignment(7, 1, rest), set, d, 1e-3, tables, self), HitOutcome::Malformed);
  EXPECT_EQ(
      expand_hit(alignment(4, 1, "1.000E-10\t5\t2.0\t1\t1\t1\t1\t1M"), set, d, 1e-3, tables, self),
      HitOutcome::Malformed);
  EXPECT_EQ(expand_hit("1\t3\t1e-10", set, d, 1e-3, tables, self), HitOutcome::Malformed);
}

TEST(DistinctSequences, EveryDistinctSequenceMustHitItself) {
  const ProteinSet set = three_strains();
  const DistinctSequences d = distinct_sequences(set);
  const std::vector<std::string> strains = {"A", "B", "C"};
  EXPECT_TRUE(check_no_sequence_lost(d, set, {1, 1, 1}, strains).ok());
  platform::Status lost = check_no_sequence_lost(d, set, {1, 0, 0}, strains);
  EXPECT_EQ(lost.text(),
            "2 of 3 distinct sequences lack the hit on themselves that MMseqs2 gives every "
            "sequence it searched (the first: a_w of A), so the search lost them");
}

}  // namespace
}  // namespace panrbh
