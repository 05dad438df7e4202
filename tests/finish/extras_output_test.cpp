// write_extras in a run folder: the files it writes, read back by Python's csv module, and how
// it fails.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "finish/extras_fixture.h"
#include "support/scratch.h"

namespace panrbh {
namespace {

using testing::ExtrasRun;
using testing::list;
using testing::python_csv_rows;
using testing::read_file;
using testing::run_extras;

// The fourteen columns that come before the strain columns, joined by '|' as python_csv_rows
// returns them.
const char* const kFixedHeader =
    "Gene|Non-unique Gene name|Annotation|No. isolates|No. sequences|Avg sequences per isolate|"
    "Genome Fragment|Order within Fragment|Accessory Fragment|Accessory Order with Fragment|QC|"
    "Min group size nuc|Max group size nuc|Avg group size nuc";

TEST(WriteExtras, CsvAndRtabReadBackWithAwkwardIdsAndDescriptions) {
  ExtrasRun r;
  // Strain names and IDs with commas, quotes, semicolons and non-ASCII text.
  run_extras(r,
             {{"A,1.fasta",
               ">id,comma putative \"ABC\" transporter, ATP-binding; fragment\nMKV\n"
               ">plain\nMA\n"},
              {"B\"q.fasta", ">id\"quote Ünïcödé protéine – 2\nMK\n>b2   spaced out \r\nM\n"},
              {"C;x.fasta", ">id;semi\tsemi;colon\nMK\n>\"q\" \"\"\nM\n"}},
             "UID\tA,1\tB\"q\tC;x\t\n"
             "3CG0001\tid,comma\tid\"quote\tid;semi\t\n"
             "2CG0001\t-\tb2\t\"q\"\t\n"
             "1CG0001\tplain\t-\t-\t\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  // The whole folder is compared, so a temporary file left behind would fail the test too.
  EXPECT_EQ(list(r.run()),
            (std::vector<std::string>{"PG_50_70.txt", "gene_presence_absence.Rtab",
                                      "gene_presence_absence.csv", "pan_genome_reference.fa",
                                      "pangenome_accumulation.svg", "pangenome_frequency.svg",
                                      "summary_statistics.txt"}));
  // The first member of each row: B's b2 for the row A lacks; a description kept as it stands
  // (the blanks after the ID but the first, the trailing blank), and none after plain.
  EXPECT_EQ(read_file(r.run() + "/pan_genome_reference.fa"),
            ">3CG0001 id,comma putative \"ABC\" transporter, ATP-binding; fragment\nMKV\n"
            ">2CG0001 b2   spaced out \nM\n"
            ">1CG0001 plain\nMA\n");

  const std::string csv = r.run() + "/gene_presence_absence.csv";
  // Between the average and the first strain stand eight empty columns, which is why a row shows
  // nine bars in a run. An absent member, '-' in the table, becomes an empty field here: 2CG0001
  // has nothing under A,1 and counts 2 isolates, 2 sequences and an average of 1.
  EXPECT_EQ(python_csv_rows(csv, ','),
            std::string(kFixedHeader) + "|A,1|B\"q|C;x\n" +
                "3CG0001||putative \"ABC\" transporter, ATP-binding; fragment|3|3|1||||||||"
                "|id,comma|id\"quote|id;semi\n"
                "2CG0001||  spaced out |2|2|1||||||||||b2|\"q\"\n"
                "1CG0001|||1|1|1|||||||||plain||\n");
  // Every field is quoted, so a reader never has to guess.
  EXPECT_EQ(read_file(csv).substr(0, 26), "\"Gene\",\"Non-unique Gene na");
  // The raw bytes are checked as well, because the parsed rows no longer show that a quote inside
  // a field was doubled.
  EXPECT_NE(read_file(csv).find(",\"id\"\"quote\","), std::string::npos);

  // The same table reduced to 1 for a member and 0 for '-', with tabs between the fields.
  EXPECT_EQ(python_csv_rows(r.run() + "/gene_presence_absence.Rtab", '\t'),
            "Gene|A,1|B\"q|C;x\n"
            "3CG0001|1|1|1\n"
            "2CG0001|0|1|1\n"
            "1CG0001|1|0|0\n");
  // With three strains, 3 of 3 is core, while 2 of 3 (67%) and 1 of 3 (33%) both fall in the shell
  // class. A group held by a single strain is already above 15%, so the cloud class stays at 0.
  EXPECT_EQ(read_file(r.run() + "/summary_statistics.txt"),
            "Core genes\t(99% <= strains <= 100%)\t1\n"
            "Soft core genes\t(95% <= strains < 99%)\t0\n"
            "Shell genes\t(15% <= strains < 95%)\t2\n"
            "Cloud genes\t(0% <= strains < 15%)\t0\n"
            "Total genes\t(0% <= strains <= 100%)\t3\n");
}

TEST(WriteExtras, HeaderOnlyTableGivesEmptyMatricesAndZeroCounts) {
  ExtrasRun r;
  run_extras(r, {{"A.fasta", ">a1\nM\n"}}, "UID\tA\t\n");
  EXPECT_EQ(r.out, "");
  // The strain column comes from the table's header, so it appears even without a single row.
  EXPECT_EQ(python_csv_rows(r.run() + "/gene_presence_absence.csv", ','),
            std::string(kFixedHeader) + "|A\n");
  EXPECT_EQ(read_file(r.run() + "/gene_presence_absence.Rtab"), "Gene\tA\n");
  EXPECT_NE(read_file(r.run() + "/summary_statistics.txt")
                .find("Total genes\t(0% <= strains <= 100%)\t0\n"),
            std::string::npos);
}

TEST(WriteExtras, NoRegroupedTableWritesNothing) {
  ExtrasRun r;
  run_extras(r, {{"A.fasta", ">a1\nM\n"}}, nullptr);
  EXPECT_EQ(r.out, "writeExtrasErr: open ./PG_50_70.txt: No such file or directory\n");
  // The missing table is noticed before any output is created, so not even an empty file may
  // appear.
  EXPECT_TRUE(list(r.run()).empty());
}

TEST(WriteExtras, FailuresAreReportedAndTheOtherFilesStillWritten) {
  ExtrasRun r;
  // A folder stands where the CSV goes; B's strain file cannot be opened (a dangling link).
  testing::make_dir(r.run());
  // A file cannot be renamed over a folder, so the CSV fails only at its last step, after its
  // content has been written under the temporary name.
  testing::make_dir(r.run() + "/gene_presence_absence.csv");
  // The link has to stand in the input folder before run_extras adds that folder, so the folder is
  // made here; run_extras then makes the run folder a second time, which make_dir has to accept.
  testing::make_dir(r.in());
  ASSERT_EQ(::symlink("nowhere", (r.in() + "/B.fasta").c_str()), 0);
  // Old content lets the check below tell a rewritten summary from one that was left alone.
  testing::write_file(r.run() + "/summary_statistics.txt", "old\n");
  run_extras(r, {{"A.fasta", ">a1 kept\nM\n"}},
             "UID\tA\tB\t\n"
             "2CG0001\ta1\tb1\t\n"
             "1CG0001\t-\tb2\t\n");
  // The order is part of the expectation: the strain file is read before the CSV is put in place,
  // so its message comes first.
  EXPECT_EQ(r.out, "writeExtrasErr: open " + r.in() + "/B.fasta: No such file or directory\n" +

                       "writeExtrasErr: rename ./gene_presence_absence.csv: Is a directory\n")
      << r.out;
  // Presence is taken from the table alone, so column B is complete although B's strain file could
  // not be opened.
  EXPECT_EQ(read_file(r.run() + "/gene_presence_absence.Rtab"),
            "Gene\tA\tB\n2CG0001\t1\t1\n1CG0001\t0\t1\n");
  EXPECT_NE(read_file(r.run() + "/summary_statistics.txt"), "old\n");
  // The temporary file must be removed when the rename fails.
  EXPECT_FALSE(testing::exists(r.run() + "/gene_presence_absence.csv.partial"));
}

TEST(WriteExtras, RunOptionDecidesWhetherTheExtrasAppear) {
  // The option changes the files, never standard output.
  const char* extras[] = {"gene_presence_absence.csv",  "gene_presence_absence.Rtab",
                          "summary_statistics.txt",     "pangenome_frequency.svg",
                          "pangenome_accumulation.svg", "pan_genome_reference.fa"};
  std::string outputs[2];
  // Pass 0 runs the program without the option and pass 1 with it, each in its own scratch folder,
  // so the files of the first pass cannot be found by the second.
  for (int with_option = 0; with_option < 2; ++with_option) {
    testing::ScratchDir run;
    testing::make_dir(run / "in");
    // The 50 and 70 in the table's name are the last two arguments given below.
    testing::write_file(run / "PG_50_70.txt", "UID\t\n");
    std::vector<std::string> args = {"in", "mk", "bp", "50", "70"};
    if (with_option == 1) args.insert(args.begin(), "--no-extras");
    auto res = testing::run_panrbh(args, run.path());
    EXPECT_EQ(res.status, 0) << res.out << res.err;
    outputs[with_option] = res.out;
    for (const char* name : extras) {
      // One comparison covers both passes: each of the six files must exist in pass 0 and be
      // absent in pass 1.
      EXPECT_EQ(testing::exists(run / name), with_option == 0) << name;
    }
  }
  EXPECT_EQ(outputs[0], outputs[1]);
}

}  // namespace
}  // namespace panrbh
