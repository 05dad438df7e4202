// The extra outputs' building blocks on hand-made tables: the annotations from the strain files,
// the summary classes at their exact boundaries, CSV fields and the accumulation curves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "finish/extras_matrix.h"
#include "finish/extras_stats.h"
#include "finish/first_members.h"
#include "support/scratch.h"

namespace panrbh {
namespace {

using testing::ScratchDir;
using testing::write_file;

// n strains S1..Sn; one row per entry of held, present in the first `held` strains.
PanTable table_with(size_t n, const std::vector<size_t>& held) {
  PanTable t;
  for (size_t s = 0; s < n; ++s) t.strains.push_back("S" + std::to_string(s + 1));
  for (size_t r = 0; r < held.size(); ++r) {
    std::vector<std::string> ids(n);
    for (size_t s = 0; s < held[r]; ++s)
      ids[s] = std::string("p").append(std::to_string(r)).append("_").append(std::to_string(s));
    t.add_row("G" + std::to_string(r + 1), ids);
  }
  return t;
}

TEST(ExtrasTable, AnnotationAndSequenceAreTheFirstMembers) {
  ScratchDir dir;
  // Sequences over several lines, CRLF ends, a blank line, a final '*' and no final line feed.
  write_file(dir / "A.fasta",
             ">a1 DNA polymerase III, beta subunit\nMKV\nLLA\n\nQ*\n"
             ">a2\tChaperone \"GroEL\"; 60 kDa\r\nMA\r\nGG\r\n"
             ">a1 a later duplicate\nMK\n");
  write_file(dir / "B.fasta", ">b1 other text\nM\n>b3 only in B\nMW\nYY");
  PanTable t = table_with(2, {});
  t.strains = {"A", "B"};
  t.add_row("2CG0001", {"a1", "b1"});
  t.add_row("2CG0002", {"a2", "b9"});
  t.add_row("1CG0001", {"", "b3"});
  t.add_row("1CG0002", {"a_missing", ""});
  t.add_row("1CG0003", {"a1", ""});
  EXPECT_TRUE(fill_first_members(t, {dir / "A.fasta", dir / "B.fasta"}).empty());
  EXPECT_EQ(t[0].annotation(), "DNA polymerase III, beta subunit");
  EXPECT_EQ(t[1].annotation(), "Chaperone \"GroEL\"; 60 kDa");
  EXPECT_EQ(t[2].annotation(), "only in B");
  EXPECT_EQ(t[3].annotation(), "");
  EXPECT_EQ(t[4].annotation(), "DNA polymerase III, beta subunit");
  std::vector<std::string> sequences;
  for (PanRow row : t.rows()) sequences.emplace_back(row.sequence());
  EXPECT_EQ(sequences, (std::vector<std::string>{"MKVLLAQ*", "MAGG", "MWYY", "", "MKVLLAQ*"}));

  auto failures = fill_first_members(t, {dir / "A.fasta", dir / "gone.fasta"});
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures[0].text().find("gone.fasta: No such file"), std::string::npos);
}

TEST(ExtrasTable, HeaderDescription) {
  EXPECT_EQ(header_description(">id desc text"), "desc text");
  EXPECT_EQ(header_description(">id\tdesc"), "desc");
  EXPECT_EQ(header_description(">id  two blanks"), " two blanks");
  EXPECT_EQ(header_description(">id"), "");
  EXPECT_EQ(header_description(">id "), "");
}

TEST(ExtrasSummary, ClassBoundariesAreExact) {
  struct Case {
    size_t strains;
    std::vector<size_t> held;
    SummaryCounts want;  // core, soft core, shell, cloud, total
  };
  const std::vector<Case> cases = {
      // 99 and 95 and 15 of 100 open their classes; one fewer falls to the next.
      {100, {100, 99, 98, 95, 94, 15, 14, 1, 0}, {2, 2, 2, 3, 9}},
      // 19 of 20 is 95% exactly, 3 of 20 is 15% exactly.
      {20, {20, 19, 18, 4, 3, 2}, {1, 1, 3, 1, 6}},
      // Few strains: 3 of 4 is 75%, shell; one strain alone is core.
      {4, {4, 3, 1}, {1, 0, 2, 0, 3}},
      {1, {1, 1}, {2, 0, 0, 0, 2}},
      {7, {}, {0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SummaryCounts got = summarize(table_with(c.strains, c.held));
    EXPECT_EQ(got.core, c.want.core) << c.strains;
    EXPECT_EQ(got.soft_core, c.want.soft_core) << c.strains;
    EXPECT_EQ(got.shell, c.want.shell) << c.strains;
    EXPECT_EQ(got.cloud, c.want.cloud) << c.strains;
    EXPECT_EQ(got.total, c.want.total) << c.strains;
  }
}

TEST(ExtrasSummary, TextLayout) {
  EXPECT_EQ(summary_text({1, 2, 3, 4, 10}),
            "Core genes\t(99% <= strains <= 100%)\t1\n"
            "Soft core genes\t(95% <= strains < 99%)\t2\n"
            "Shell genes\t(15% <= strains < 95%)\t3\n"
            "Cloud genes\t(0% <= strains < 15%)\t4\n"
            "Total genes\t(0% <= strains <= 100%)\t10\n");
}

TEST(ExtrasMatrix, FieldsAndAverages) {
  EXPECT_EQ(csv_field(""), "\"\"");
  EXPECT_EQ(csv_field("a,b"), "\"a,b\"");
  EXPECT_EQ(csv_field("say \"hi\""), "\"say \"\"hi\"\"\"");
  EXPECT_EQ(average_text(1, 1), "1");
  EXPECT_EQ(average_text(3, 2), "1.5");
  EXPECT_EQ(average_text(4, 3), "1.33");
  EXPECT_EQ(average_text(0, 0), "");
}

TEST(ExtrasMatrix, RtabRows) {
  PanTable t = table_with(3, {3, 1});
  EXPECT_EQ(presence_absence_rtab(t), "Gene\tS1\tS2\tS3\nG1\t1\t1\t1\nG2\t1\t0\t0\n");
}

TEST(ExtrasStats, FrequencyAndAccumulation) {
  // 5 strains; rows held by the first k strains, plus one by strain 5 alone.
  PanTable t = table_with(5, {5, 5, 4, 2, 1, 1, 0});
  t.add_row("G8", {"", "", "", "", "x"});
  EXPECT_EQ(strain_count_frequency(t), (std::vector<int64_t>{1, 3, 1, 0, 1, 2}));

  Accumulation a = accumulate(t, 10, 7);
  ASSERT_EQ(a.pan.median.size(), 5u);
  for (size_t j = 0; j < 5; ++j) {
    EXPECT_LE(a.pan.min[j], a.pan.median[j]);
    EXPECT_LE(a.pan.median[j], a.pan.max[j]);
    // Core never exceeds pan in one order, so neither in any order statistic.
    EXPECT_LE(a.core.min[j], a.pan.min[j]);
    EXPECT_LE(a.core.median[j], a.pan.median[j]);
    EXPECT_LE(a.core.max[j], a.pan.max[j]);
    if (j > 0) {
      EXPECT_GE(a.pan.min[j], a.pan.min[j - 1]);
      EXPECT_LE(a.core.max[j], a.core.max[j - 1]);
    }
  }
  // With every strain added the order no longer matters.
  EXPECT_EQ(a.pan.min[4], 7);
  EXPECT_EQ(a.pan.max[4], 7);
  EXPECT_EQ(a.core.min[4], 2);
  EXPECT_EQ(a.core.max[4], 2);
  // One strain: its own groups, 2 to 5 of them depending on which strain comes first.
  EXPECT_GE(a.pan.min[0], 3);
  EXPECT_LE(a.pan.max[0], 5);
  EXPECT_EQ(a.core.min[0], a.pan.min[0]);

  // The same seed draws the same orders; the curves differ between orders.
  Accumulation again = accumulate(t, 10, 7);
  EXPECT_EQ(again.pan.median, a.pan.median);
  EXPECT_EQ(again.core.min, a.core.min);
  EXPECT_LT(a.pan.min[1], a.pan.max[1]);
}

}  // namespace
}  // namespace panrbh
