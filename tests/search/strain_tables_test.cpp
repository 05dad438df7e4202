// The hit tables made strain by strain from the hits kept on the disk equal those made from every
// hit held at once, however the hits lie in their files and however small the slices; what the
// reading of the files finds wrong; and a re-check's lines found again by query.
#include "search/strain_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "search/distinct_sequences.h"
#include "search/feed_strain.h"
#include "search/hit_index.h"
#include "search/recheck_lines.h"
#include "support/scratch.h"

namespace panrbh {
namespace {

using testing::read_file;
using testing::ScratchDir;
using testing::write_file;

// Four strains; K (MKVLAAGIV*) in every one, twice in A (a paralog), W (MWWWV) in A, B and D, O
// (MKVLAPPPP) in B only, Z (MZZZV) in C and D. Numbers as MMseqs2 names them:
//   A: 1 a_k, 2 a_w, 3 a_k2        B: 4 b_w, 5 b_k, 6 b_o
//   C: 7 c_k, 8 c_z                D: 9 d_z, 10 d_k, 11 d_w
ProteinSet four_strains() {
  ProteinSetBuilder builder;
  feed(builder, ">a_k\nMKVLAAGIV*\n>a_w\nMWWWV\n>a_k2\nmkvlaagiv*\n");
  feed(builder, ">b_w\nMWWWV\n>b_k\nMKVLAAGIV*\n>b_o\nMKVLAPPPP\n");
  feed(builder, ">c_k\nMKVLAAGIV*\n>c_z\nMZZZV\n");
  feed(builder, ">d_z\nMZZZV\n>d_k\nMKVLAAGIV*\n>d_w\nMWWWV\n");
  return builder.take();
}

std::string line(uint32_t q, uint32_t t, const std::string& rest) {
  return std::to_string(q) + "\t" + std::to_string(t) + "\t" + rest + "\n";
}

// The search of distinct sequences (queries 1 (K), 2 (W), 6 (O), 8 (Z); subjects 3, 4, 6, 9): each
// query on itself and on the others' subjects.
const std::string kk = "1.000E-10\t50\t20.5\t1\t9\t1\t9\t9M";
const std::string ko = "1.000E-10\t40\t18.0\t1\t9\t1\t9\t9M";
const std::string ww = "2.000E-08\t30\t15.0\t1\t5\t1\t5\t5M";
const std::string wz = "3.000E-06\t20\t12.0\t1\t5\t1\t5\t1M1I1D3M";
const std::vector<std::string> kHits = {
    line(1, 1, kk), line(1, 3, kk), line(1, 6, ko), line(2, 2, ww), line(2, 4, ww), line(2, 9, wz),
    line(6, 6, ko), line(6, 3, ko), line(8, 8, ww), line(8, 9, ww), line(8, 4, wz)};

using Tables = std::map<std::pair<size_t, size_t>, std::string>;

// Every hit held at once, as the search made its tables before.
Tables all_at_once(const ProteinSet& set, const DistinctSequences& d) {
  HitTables tables(set.strain_count());
  for (const std::string& l : kHits) {
    uint32_t self = 0;
    EXPECT_NE(expand_hit(l.substr(0, l.size() - 1), set, d, 1e-3, tables, self),
              HitOutcome::Malformed);
  }
  tables.finish(set);
  Tables out;
  for (size_t a = 0; a < set.strain_count(); ++a) {
    for (size_t b = 0; b < set.strain_count(); ++b) {
      if (a != b) out[{a, b}] = table_text(tables.table(a, b), {}, {});
    }
  }
  return out;
}

struct FileLayout {
  const char* name;
  std::vector<std::vector<size_t>> files;  // the hits (positions in kHits) of each file
  std::string between;                     // put between lines
};

TEST(StrainTables, EqualTheTablesOfAllHitsHeldAtOnce) {
  const ProteinSet set = four_strains();
  const DistinctSequences d = distinct_sequences(set);
  const Tables expected = all_at_once(set, d);
  const std::vector<FileLayout> layouts = {
      {"one file, each query's hits together", {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}, ""},
      // A query's hits in several runs and files, with blank lines and CRs between them.
      {"queries' hits apart", {{3, 0, 6, 1}, {8, 4, 2, 9}, {7, 5, 10}}, "\r\n\n"},
  };
  for (const FileLayout& layout : layouts) {
    ScratchDir dir;
    HitIndex index(set, d);
    HitScan scan;
    for (size_t f = 0; f < layout.files.size(); ++f) {
      std::string text;
      for (size_t k : layout.files[f]) text += kHits[k] + layout.between;
      const std::string path = dir / ("hits" + std::to_string(f));
      write_file(path, text);
      ASSERT_TRUE(index.add_file(path, scan).ok());
    }
    index.finish();
    EXPECT_EQ(scan.malformed, 0u) << layout.name;
    EXPECT_EQ(scan.hit_itself, (std::vector<uint8_t>{1, 1, 1, 1})) << layout.name;
    // One hit a slice up to all in one; a strain's sequence met twice (A's K) is read once.
    for (size_t slice : {size_t{1}, size_t{3}, size_t{1000}}) {
      StrainTables strains(set, d, index, 1e-3, slice);
      Tables got;
      const size_t n = set.strain_count();
      ASSERT_TRUE(strains
                      .tables(std::vector<uint8_t>(n * n, 1),
                              [&](size_t a, size_t b, std::span<const ConvertedHit> t) {
                                // In the order of (a, b), each once.
                                EXPECT_TRUE(got.empty() ||
                                            got.rbegin()->first < std::make_pair(a, b));
                                got[{a, b}] = table_text(t, {}, {});
                              })
                      .ok());
      EXPECT_EQ(got, expected) << layout.name << ", slices of " << slice;
    }
  }
}

TEST(StrainTables, MakesOnlyTheTablesAskedFor) {
  const ProteinSet set = four_strains();
  const DistinctSequences d = distinct_sequences(set);
  ScratchDir dir;
  std::string text;
  for (const std::string& l : kHits) text += l;
  write_file(dir / "hits", text);
  HitIndex index(set, d);
  HitScan scan;
  ASSERT_TRUE(index.add_file(dir / "hits", scan).ok());
  index.finish();
  // Upper bounds of the hits per table, before the e-value cut-off: D (d_z, d_k, d_w) against A
  // holds d_k's hits on a_k and a_k2, and d_w's and d_z's on a_w.
  EXPECT_EQ(index.table_hits()[3 * 4 + 0], 4u);
  StrainTables strains(set, d, index, 1e-3, 1);
  std::vector<std::pair<size_t, size_t>> made;
  std::vector<uint8_t> wanted(16, 0);
  wanted[3 * 4 + 0] = wanted[3 * 4 + 2] = wanted[1 * 4 + 1] = 1;
  ASSERT_TRUE(strains
                  .tables(wanted,
                          [&](size_t a, size_t b, std::span<const ConvertedHit> t) {
                            made.emplace_back(a, b);
                            for (const ConvertedHit& h : t) EXPECT_EQ(h.subject_strain, b);
                          })
                  .ok());
  // A strain against itself has no table.
  EXPECT_EQ(made, (std::vector<std::pair<size_t, size_t>>{{3, 0}, {3, 2}}));
}

TEST(HitIndex, CountsTheLinesThatAreNoHitOfTheseProteins) {
  const ProteinSet set = four_strains();
  const DistinctSequences d = distinct_sequences(set);
  ScratchDir dir;
  write_file(dir / "first", kHits[0] + kHits[1]);
  // A subject that stands for no sequence (5 is K's third protein), a protein number past the
  // last, and a line cut short; the self hit of W is kept.
  write_file(dir / "second", line(1, 5, kk) + kHits[3] + line(1, 12, kk) + "2\t4\t1e-3\n");
  HitIndex index(set, d);
  HitScan scan;
  ASSERT_TRUE(index.add_file(dir / "first", scan).ok());
  ASSERT_TRUE(index.add_file(dir / "second", scan).ok());
  EXPECT_EQ(scan.malformed, 3u);
  EXPECT_EQ(scan.first_malformed_file, dir / "second");
  EXPECT_EQ(scan.first_malformed_line, 1u);
  EXPECT_EQ(scan.hit_itself, (std::vector<uint8_t>{1, 1, 0, 0}));
  EXPECT_FALSE(index.add_file(dir / "missing", scan).ok());
}

// blastp's re-check of a_w, b_o and d_w (asked in that order, in groups by query strain A, B, C
// and D: C asked none); b_o found nothing.
struct RecheckCase {
  const char* name;
  std::string text;
};

TEST(RecheckLines, FindsEachGroupsLinesAsTheWholeTableGivesThem) {
  const ProteinSet set = four_strains();
  const std::string aw1 = "a_w\tx\t1\n", aw2 = "a_w\ty\t2\n", dw = "d_w\tz\t3\r\n";
  const std::vector<uint32_t> asked = {1, 5, 10};
  const std::vector<size_t> groups = {0, 1, 2, 2, 3};
  const std::vector<RecheckCase> cases = {
      // As blastp writes them; a blank line between, the last line without its line feed.
      {"in the order asked", aw1 + aw2 + "\n" + dw.substr(0, dw.size() - 1)},
      {"a query's lines apart", aw1 + dw + "\n" + aw2.substr(0, aw2.size() - 1)},
      {"the last query first", dw + aw1 + aw2},
      {"nothing found", ""},
  };
  for (const RecheckCase& c : cases) {
    ScratchDir dir;
    write_file(dir / "re", c.text);
    RecheckLines lines;
    ASSERT_TRUE(lines.read(dir / "re", set, asked, groups).ok()) << c.name;
    const std::optional<QueryLines> whole = lines_by_query(c.text, set, asked);
    ASSERT_TRUE(whole) << c.name;
    QueryLines got;
    for (size_t g = 0; g + 1 < groups.size(); ++g) {
      const std::span<const uint32_t> queries =
          std::span<const uint32_t>(asked).subspan(groups[g], groups[g + 1] - groups[g]);
      platform::Result<QueryLines> found = lines.lines(g, queries);
      ASSERT_TRUE(found.ok()) << c.name;
      for (const auto& [query, text] : *found) {
        // Each group's lines are its own queries'.
        EXPECT_NE(std::find(queries.begin(), queries.end(), query), queries.end()) << c.name;
        got[query] = text;
      }
    }
    EXPECT_EQ(got, *whole) << c.name;
    if (!c.text.empty()) {
      EXPECT_EQ(got.at(1), aw1 + aw2) << c.name;
      EXPECT_EQ(got.at(10), "d_w\tz\t3\r\n") << c.name;
    }
  }
}

TEST(RecheckLines, RefusesALineOfAQueryNotAsked) {
  const ProteinSet set = four_strains();
  const std::vector<uint32_t> asked = {1, 5, 10};
  const std::vector<size_t> groups = {0, 1, 2, 2, 3};
  // In the order asked, and after a line out of that order.
  for (const std::string& text :
       {std::string("a_w\tx\t1\nb_w\tq\t1\n"), std::string("d_w\tz\t3\na_w\tx\t1\nb_w\tq\t1\n")}) {
    ScratchDir dir;
    write_file(dir / "re", text);
    RecheckLines lines;
    platform::Status st = lines.read(dir / "re", set, asked, groups);
    EXPECT_NE(st.text().find("lists a query it was not given"), std::string::npos) << st.text();
  }
}

}  // namespace
}  // namespace panrbh
