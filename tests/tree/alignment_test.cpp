// The aligner's input and output and the concatenated alignment.
#include "tree/alignment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace panrbh {
namespace {

// These tests follow a core group's proteins from FASTA text to the joined alignment. Proteins are
// written for the aligner under generated names s0, s1 and so on; its answer is parsed, and each
// record is mapped back through its name to a strain and checked against that strain's protein.
// The accepted rows are then joined group by group, and the variable columns are picked out of
// such rows. The tests share no state, and the table-driven ones print the case's name or text
// when a check fails.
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
    platform::Result<std::vector<FastaRecord>> read = parse_fasta(c.text);
    ASSERT_TRUE(read.ok()) << c.name << ": " << read.status().text();
    const std::vector<FastaRecord>& records = *read;
    // The sizes must agree before the loop, which indexes the expected records by the position of
    // the read ones and would run past their end.
    ASSERT_EQ(records.size(), c.records.size()) << c.name;
    for (size_t i = 0; i < records.size(); ++i) {
      EXPECT_EQ(records[i].name, c.records[i].name) << c.name << " " << i;
      EXPECT_EQ(records[i].sequence, c.records[i].sequence) << c.name << " " << i;
    }
  }
}

TEST(Fasta, RejectsTextThatIsNotFastaSayingWhy) {
  struct Case {
    const char* text;
    const char* why;
  };
  const std::vector<Case> cases = {
      {"", "no FASTA record"},
      {"\n\n", "no FASTA record"},
      {"MKLV\n>s0\nMK\n", "line 1 comes before the first FASTA header"},
      {"usage: mafft [options] in > out\n", "line 1 comes before the first FASTA header"},
      {"\n \nMK\n>s0\nMK\n", "line 3 comes before the first FASTA header"},
  };
  for (const Case& c : cases) {
    platform::Result<std::vector<FastaRecord>> read = parse_fasta(c.text);
    EXPECT_FALSE(read.ok()) << c.text;
    EXPECT_EQ(read.status().text(), c.why) << c.text;
  }
}

TEST(SafeNames, MapBackOnlyTheirOwnForm) {
  EXPECT_EQ(safe_name(0), "s0");
  EXPECT_EQ(safe_name(417), "s417");
  // The two functions must be inverses, also where the number of digits changes (9 to 10).
  for (size_t i : {0u, 1u, 9u, 10u, 499u, 123456u}) EXPECT_EQ(safe_index(safe_name(i)), i);
  // Only the exact spelling safe_name() gives is taken. Were "s01" read as 1, two different names
  // could stand for one sequence. The last name holds more digits than a 64-bit size_t can, and
  // must yield nothing rather than a wrapped index.
  for (const char* other : {"", "s", "0", "S1", "s01", "s-1", "s+1", "s 1", "s1 ", "s1a", "x1",
                            "s99999999999999999999999"}) {
    EXPECT_FALSE(safe_index(other).has_value()) << other;
  }
}

TEST(AlignmentInput, UsesGeneratedNamesAndDropsAFinalStop) {
  // A stop inside, and anything else that is no letter, reaches the aligner as X: aligners drop
  // such characters or read them as gaps. Lower case and rare letters pass.
  EXPECT_EQ(alignment_input({"MKLV*", std::string(61, 'A'), "M*K", "", "mU-O.B1?**"}),
            ">s0\nMKLV\n>s1\n" + std::string(60, 'A') + "\nA\n>s2\nMXK\n>s3\n>s4\nmUXOXBXXX\n");
  EXPECT_EQ(aligner_protein("*"), "");
  // Characters are judged byte by byte: the accented letter is two bytes in UTF-8 and so becomes
  // two X.
  EXPECT_EQ(aligner_protein("\xc3\xa9K"), "XXK");
}

TEST(AlignedGroup, MapsRecordsInAnyOrderBackToStrains) {
  // The aligner's records come back reordered; the group's sequences belong to strains 4, 0, 2.
  platform::Result<AlignedGroup> read = read_aligned_group(
      ">s2\nMK-\n>s0\nMKL\n>s1\n-KL\n", {4, 0, 2}, {"MKL", "KL", "MK"}, {"E", "A", "C"});
  ASSERT_TRUE(read.ok()) << read.status().text();
  const AlignedGroup& group = *read;
  EXPECT_EQ(group.strains, (std::vector<size_t>{4, 0, 2}));
  EXPECT_EQ(group.rows, (std::vector<std::string>{"MKL", "-KL", "MK-"}));
  EXPECT_EQ(group.width(), 3u);
}

TEST(AlignedGroup, AcceptsRowsThatHoldTheirProteinCaseAside) {
  // Lower case, a final stop the aligner never saw, and a stop inside that it saw as X.
  platform::Result<AlignedGroup> read = read_aligned_group(
      ">s0\nmk-v\n>s1\nMKXV\n>s2\n--Mk\n", {0, 1, 2}, {"MKV*", "mK*v", "MK"}, {"A", "B", "C"});
  ASSERT_TRUE(read.ok()) << read.status().text();
  // The rows keep the aligner's own spelling; the protein serves only for the comparison.
  EXPECT_EQ(read->rows, (std::vector<std::string>{"mk-v", "MKXV", "--Mk"}));
}

TEST(AlignedGroup, RejectsOutputThatDoesNotMatchTheInputSayingWhy) {
  struct Case {
    const char* name;
    const char* text;
    const char* why;
  };
  // The proteins written: strain A's MK, B's MK and C's MKV.
  const std::vector<Case> cases = {
      {"empty output (the aligner's answer to an empty input)", "", "no FASTA record"},
      {"a record missing", ">s0\nMK\n>s1\nMK\n", "2 aligned sequences for 3 written"},
      {"a record too many", ">s0\nMK-\n>s1\nMK-\n>s2\nMKV\n>s3\nMK-\n",
       "4 aligned sequences for 3 written"},
      {"a name twice", ">s0\nMK-\n>s1\nMK-\n>s1\nMK-\n", "sequence \"s1\" appears twice"},
      {"a name out of range", ">s0\nMK-\n>s1\nMK-\n>s3\nMKV\n", "unexpected sequence name \"s3\""},
      {"a mangled name", ">s0\nMK-\n>s1\nMK-\n>s_2\nMKV\n", "unexpected sequence name \"s_2\""},
      {"rows of different widths", ">s0\nMK-\n>s1\nMK\n>s2\nMKV\n",
       "aligned sequences differ in length (3 and 2)"},
      {"two rows' names swapped", ">s0\nMKV\n>s1\nMK-\n>s2\nMK-\n",
       "the aligned row of A holds 3 residues, its protein 2"},
      {"a residue changed", ">s0\nMK-\n>s1\nMR-\n>s2\nMKV\n",
       "the aligned row of B is not its protein: residue 2 is 'R' where the protein has 'K'"},
      {"a residue dropped", ">s0\nMK-\n>s1\nMK-\n>s2\nM-V\n",
       "the aligned row of C is not its protein: residue 2 is 'V' where the protein has 'K'"},
      {"a gap written as a dot", ">s0\nMK.\n>s1\nMK-\n>s2\nMKV\n",
       "the aligned row of A holds 3 residues, its protein 2"},
  };
  for (const Case& c : cases) {
    platform::Result<AlignedGroup> read =
        read_aligned_group(c.text, {0, 1, 2}, {"MK", "MK", "MKV"}, {"A", "B", "C"});
    EXPECT_FALSE(read.ok()) << c.name;
    EXPECT_EQ(read.status().text(), c.why) << c.name;
  }
}

TEST(VariableColumns, AreThoseWithTwoDifferentResiduesGapsAside) {
  const std::vector<std::string> rows = {"MKVa-LQ", "MRVA-L-", "MKVAW-E"};
  // Column 1 (K/R) and column 6 (Q/E) differ; a gap, a lone residue or a case does not count.
  EXPECT_EQ(variable_columns(rows), (std::vector<size_t>{1, 6}));
  // A picked column is copied as it stands, gaps included: the second row has R in column 1 and
  // '-' in column 6.
  EXPECT_EQ(columns_of(rows, {1, 6}), (std::vector<std::string>{"KQ", "R-", "KE"}));
  EXPECT_EQ(variable_columns({"MK", "MK", "mk"}), std::vector<size_t>{});
  EXPECT_EQ(variable_columns({}), std::vector<size_t>{});
}

TEST(Concatenation, JoinsGroupsInOrderAndFillsAbsentStrainsWithGaps) {
  AlignedGroup g1{{2, 0, 1}, {"CC", "AA", "BB"}};
  AlignedGroup g2{{0, 2}, {"aaa", "ccc"}};   // strain 1 absent
  AlignedGroup g3{{1, 2, 0}, {"", "", ""}};  // nothing but a width of zero
  AlignedGroup g4{{0, 1, 2}, {"X", "Y", "Z"}};
  std::vector<std::string> rows(3);
  // Each group adds its width to every row, whether the strain is in it or not. Strain 1 is absent
  // from g2 and gets three '-', so X, Y and Z still fall in one column.
  for (const AlignedGroup& g : {g1, g2, g3, g4}) join_group(rows, g);
  EXPECT_EQ(rows, (std::vector<std::string>{"AAaaaX", "BB---Y", "CCcccZ"}));
  // A strain beyond the rows is left out; joined to rows that hold something, a group extends
  // them.
  AlignedGroup beyond{{0, 5, 1}, {"p", "q", "r"}};
  std::vector<std::string> two = {"AB", "CD"};
  // Strain 5 has no row here, so its "q" is dropped, while strain 1 still gets its own "r".
  join_group(two, beyond);
  EXPECT_EQ(two, (std::vector<std::string>{"ABp", "CDr"}));
}

TEST(Concatenation, WritesOneRecordPerStrainSixtyColumnsALine) {
  std::vector<std::string> rows = {std::string(70, 'M'), std::string(70, '-')};
  // 70 columns make a line of 60 and one of 10. The names are written without quoting or
  // replacement, blank and apostrophe included.
  EXPECT_EQ(alignment_fasta({"strain one", "B'2"}, rows),
            ">strain one\n" + std::string(60, 'M') + "\nMMMMMMMMMM\n>B'2\n" + std::string(60, '-') +
                "\n----------\n");
  EXPECT_EQ(safe_names(3), (std::vector<std::string>{"s0", "s1", "s2"}));
  // Read back, the file gives the same rows.
  platform::Result<std::vector<FastaRecord>> records =
      parse_fasta(alignment_fasta(safe_names(2), rows));
  ASSERT_TRUE(records.ok()) << records.status().text();
  ASSERT_EQ(records->size(), 2u);
  EXPECT_EQ((*records)[0].sequence, rows[0]);
  EXPECT_EQ((*records)[1].sequence, rows[1]);
}

}  // namespace
}  // namespace panrbh
