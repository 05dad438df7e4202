// The aligner's input and output and the concatenated alignment.
#include "finish/alignment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace panrbh {
namespace {

// parse_fasta returns an empty string on success and a message otherwise, and the records come
// back through its second argument. The cases fix what it does with blanks: those inside a
// sequence line and those at the end of a header go, so "MK LV" reads as MKLV and ">s1 " as s1,
// while the blank within "a b" stays.
TEST(Fasta, ReadsRecordsSpreadOverLines) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<FastaRecord> records;
  };
  const std::vector<Case> cases = {
      {"one line each", ">s0\nMK-V\n>s1\nMKLV\n", {{"s0", "MK-V"}, {"s1", "MKLV"}}},
      {"wrapped, blank lines, CRLF, no final newline",
       ">s1 \r\nMKL\r\n\r\nV--\n\n>s0\nAB\nC",
       {{"s1", "MKLV--"}, {"s0", "ABC"}}},
      {"blanks inside a line and an empty record",
       ">a b\nMK LV\n>empty\n>c\n-\n",
       {{"a b", "MKLV"}, {"empty", ""}, {"c", "-"}}},
      {"blank lines before the first header", "\n  \n>x\nM\n", {{"x", "M"}}},
  };
  for (const Case& c : cases) {
    std::vector<FastaRecord> records;
    ASSERT_EQ(parse_fasta(c.text, records), "") << c.name;
    // This has to stop the test on a mismatch, since the loop below uses one index for both
    // vectors.
    ASSERT_EQ(records.size(), c.records.size()) << c.name;
    for (size_t i = 0; i < records.size(); ++i) {
      EXPECT_EQ(records[i].name, c.records[i].name) << c.name << " " << i;
      EXPECT_EQ(records[i].sequence, c.records[i].sequence) << c.name << " " << i;
    }
  }
}

TEST(Fasta, RejectsTextThatIsNotFasta) {
  // The last two texts hold letters before or without a header. A tool that prints its usage
  // instead of an alignment must end as an error, not as an empty list of records.
  for (const char* text : {"", "\n\n", "MKLV\n>s0\nMK\n", "usage: mafft [options] in > out\n"}) {
    std::vector<FastaRecord> records;
    EXPECT_NE(parse_fasta(text, records), "") << text;
  }
}

TEST(Fasta, WrapsAtSixtyColumns) {
  std::string out;
  // 125 letters make two full lines and a rest of 5, and the short last line gets its line feed
  // too.
  append_wrapped(out, std::string(125, 'A'));
  EXPECT_EQ(out, std::string(60, 'A') + "\n" + std::string(60, 'A') + "\n" + "AAAAA\n");
  out.clear();
  // A length that is an exact multiple of 60 must not leave an empty line behind.
  append_wrapped(out, std::string(60, 'B'));
  EXPECT_EQ(out, std::string(60, 'B') + "\n");
  out.clear();
  append_wrapped(out, "");
  EXPECT_EQ(out, "");
}

TEST(SafeNames, MapBackOnlyTheirOwnForm) {
  EXPECT_EQ(safe_name(0), "s0");
  EXPECT_EQ(safe_name(417), "s417");
  for (size_t i : {0u, 1u, 9u, 10u, 499u, 123456u}) EXPECT_EQ(safe_index(safe_name(i)), i);
  // safe_index takes back nothing but the exact text safe_name writes. A leading zero, a sign, a
  // blank or a trailing letter is refused, and so is a number too large for a 64-bit size_t, which
  // must not wrap round to a valid index.
  for (const char* other : {"", "s", "0", "S1", "s01", "s-1", "s+1", "s 1", "s1 ", "s1a", "x1",
                            "s99999999999999999999999"}) {
    EXPECT_FALSE(safe_index(other).has_value()) << other;
  }
}

TEST(AlignmentInput, UsesGeneratedNamesAndDropsAFinalStop) {
  // Only a '*' at the very end is dropped, so M*K keeps its own. The 61 letters wrap to 60 and 1,
  // and an empty sequence still gets its header, which keeps the numbering in step with the input.
  EXPECT_EQ(alignment_input({"MKLV*", std::string(61, 'A'), "M*K", ""}),
            ">s0\nMKLV\n>s1\n" + std::string(60, 'A') + "\nA\n>s2\nM*K\n>s3\n");
}

TEST(AlignedGroup, MapsRecordsInAnyOrderBackToStrains) {
  // The number in a generated name is a position in the strain list, not a strain: s0 is strain 4,
  // s1 strain 0 and s2 strain 2. Each row stands at the same index as its strain.
  AlignedGroup group;
  // The aligner's records come back reordered; the group's sequences belong to strains 4, 0, 2.
  ASSERT_EQ(read_aligned_group(">s2\nMK-\n>s0\nMKL\n>s1\n-KL\n", {4, 0, 2}, group), "");
  EXPECT_EQ(group.strains, (std::vector<size_t>{4, 0, 2}));
  EXPECT_EQ(group.rows, (std::vector<std::string>{"MKL", "-KL", "MK-"}));
  EXPECT_EQ(group.width(), 3u);
}

TEST(AlignedGroup, RejectsOutputThatDoesNotMatchTheInput) {
  struct Case {
    const char* name;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"empty output (the aligner's answer to an empty input)", ""},
      {"a record missing", ">s0\nMK\n>s1\nMK\n"},
      {"a record too many", ">s0\nMK\n>s1\nMK\n>s2\nMK\n>s3\nMK\n"},
      {"a name twice", ">s0\nMK\n>s1\nMK\n>s1\nMK\n"},
      {"a name out of range", ">s0\nMK\n>s1\nMK\n>s3\nMK\n"},
      {"a mangled name", ">s0\nMK\n>s1\nMK\n>s_2\nMK\n"},
      {"rows of different widths", ">s0\nMK-\n>s1\nMK\n>s2\nMKV\n"},
  };
  for (const Case& c : cases) {
    AlignedGroup group;
    EXPECT_NE(read_aligned_group(c.text, {0, 1, 2}, group), "") << c.name;
    // A refused answer leaves the group without rows, so half-read ones cannot reach the joined
    // alignment.
    EXPECT_TRUE(group.rows.empty()) << c.name;
  }
}

TEST(Concatenation, JoinsGroupsInOrderAndFillsAbsentStrainsWithGaps) {
  // Rows are placed by strain number, not by their position in the group. Strain 1 gets BB from
  // g1, three gaps for the width of g2, nothing from g3 and Y from g4, which gives BB---Y.
  AlignedGroup g1{{2, 0, 1}, {"CC", "AA", "BB"}};
  AlignedGroup g2{{0, 2}, {"aaa", "ccc"}};   // strain 1 absent
  AlignedGroup g3{{1, 2, 0}, {"", "", ""}};  // nothing but a width of zero
  AlignedGroup g4{{0, 1, 2}, {"X", "Y", "Z"}};
  std::vector<std::string> rows = concatenate_alignment({g1, g2, g3, g4}, 3);
  EXPECT_EQ(rows, (std::vector<std::string>{"AAaaaX", "BB---Y", "CCcccZ"}));
  // Without groups there is still one row for each strain, an empty one.
  EXPECT_EQ(concatenate_alignment({}, 2), (std::vector<std::string>{"", ""}));
}

TEST(Concatenation, WritesOneRecordPerStrainSixtyColumnsALine) {
  std::vector<std::string> rows = {std::string(70, 'M'), std::string(70, '-')};
  EXPECT_EQ(alignment_fasta({"strain one", "B'2"}, rows),
            ">strain one\n" + std::string(60, 'M') + "\nMMMMMMMMMM\n>B'2\n" + std::string(60, '-') +
                "\n----------\n");
  EXPECT_EQ(safe_names(3), (std::vector<std::string>{"s0", "s1", "s2"}));
  // Read back, the file gives the same rows.
  std::vector<FastaRecord> records;
  ASSERT_EQ(parse_fasta(alignment_fasta(safe_names(2), rows), records), "");
  EXPECT_EQ(records[0].sequence, rows[0]);
  EXPECT_EQ(records[1].sequence, rows[1]);
}

}  // namespace
}  // namespace panrbh
