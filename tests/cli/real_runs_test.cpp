// Whole runs with the real NCBI BLAST+ tools (makeblastdb and blastp on PATH) on tiny3: a second
// run in the same run folder, and the strain names and file forms that users really have.
#include <gtest/gtest.h>

#include "cli/tour_rig.h"
#include "core/layout.h"
#include "core/messages.h"

namespace panrbh::testing {
namespace {

struct Tables {
  std::string header;  // first line of PG.tab.txt
  std::string rows;    // PG.tab.txt after its first line
  std::string regrouped;
};

std::string after_first_line(const std::string& text) {
  size_t lf = text.find('\n');
  return lf == std::string::npos ? "" : text.substr(lf + 1);
}

Tables tables_of(const std::string& run) {
  std::string table = read_file(run + "/PG.tab.txt");
  return {table.substr(0, table.find('\n')), after_first_line(table),
          after_first_line(read_file(run + "/PG_50_70.txt"))};
}

RunResult real_run(const std::string& input, const std::string& run) {
  return run_panrbh({input, "makeblastdb", "blastp", "50", "70", "--quiet"}, run);
}

TEST(SecondRun, RebuildsTheSameTablesAndTakesNoLeftoversOfOtherStrains) {
  TourRig rig;
  rig.copy_tiny3();
  RunResult first = real_run(rig.in(), rig.run());
  ASSERT_EQ(first.status, 0) << first.out << first.err;
  const std::string table = read_file(rig.run() + "/PG.tab.txt");
  const std::string regrouped = read_file(rig.run() + "/PG_50_70.txt");
  ASSERT_NE(table.find("3CG0001\t"), std::string::npos) << table;

  // What a run with a strain Z left: its database, hit tables, best-hit files and pairing files,
  // pairing Z's protein z1 with a protein of BuchBp that this run leaves a singleton.
  const std::string bp = "gi|27904517|ref|NP_777643.1|";
  ASSERT_NE(table.find("\t" + bp + "\t-\t-\t"), std::string::npos);
  const std::string hit = "\t100.000\t300\t0\t0\t1\t300\t1\t300\t1e-100\t600\n";
  write_file(rig.run() + "/db/Z.pin", "old");
  write_file(rig.run() + "/blastout/BuchBp.vs.Z.out", bp + "\tz1" + hit);
  write_file(rig.run() + "/blastout/Z.vs.BuchBp.out", "z1\t" + bp + hit);
  write_file(rig.run() + "/filter1/BuchBp.vs.Z.out", bp + "\tz1" + hit);
  write_file(rig.run() + "/filter1/Z.vs.BuchBp.out", "z1\t" + bp + hit);
  write_file(rig.run() + "/filter2/BuchBp_Z.out", "BuchBp\tZ\n" + bp + "\tz1\n");
  write_file(rig.run() + "/PG.tab.txt", "stale\n");

  RunResult second = real_run(rig.in(), rig.run());
  EXPECT_EQ(second.status, 0) << second.out << second.err;
  EXPECT_EQ(second.out, first.out);  // the folders are found without a word
  EXPECT_EQ(read_file(rig.run() + "/PG.tab.txt"), table);
  EXPECT_EQ(read_file(rig.run() + "/PG_50_70.txt"), regrouped);
  EXPECT_EQ(read_file(rig.run() + "/filter2/BuchBp_Z.out"), "BuchBp\tZ\n" + bp + "\tz1\n");
}

struct NamesCase {
  std::string name;
  std::string input;                 // the input folder, below the scratch folder
  std::vector<std::string> entries;  // the three tiny3 files, in their order, renamed
  bool crlf = false;                 // CR LF line ends, and no line feed after the last line
};

std::string to_crlf_without_last_lf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// The same proteins under other strain names, or in other line ends, give the same rows: the
// names must reach makeblastdb and blastp whole. The names keep the byte order of the plain ones,
// so the columns stay in the same order.
TEST(StrainNames, RealToolsGiveTheTablesOfThePlainNames) {
  const std::vector<NamesCase> cases = {
      {"dotted_blanks_and_shell_bytes",
       "my proteomes",
       {"BuchBp.GCF_000005845.2.fasta", "BuchCc with blanks & co.fasta",
        "BuchSg;$HOME`id`|x.fasta"}},
      {"quotes_and_non_ascii",
       "in",
       {"BuchBp'quoted\".fasta", "BuchCc-\xc3\xbc-\xff.fasta", "BuchSg (100%) <x>*?.fasta"}},
      // Close to the names refused for the file system and BLAST+, but read as they are.
      {"dots_and_database_like_endings",
       "in",
       {"..BuchBp.phr.fasta", "BuchCc.PIN.fasta", "BuchSg.pinx..fasta"}},
      {"crlf_and_no_final_line_feed", "in", {"BuchBp.fasta", "BuchCc.fasta", "BuchSg.fasta"}, true},
  };
  TourRig plain;
  plain.copy_tiny3();
  ASSERT_EQ(real_run(plain.in(), plain.run()).status, 0);
  const Tables expected = tables_of(plain.run());

  for (const NamesCase& c : cases) {
    TourRig rig;
    const std::string input = rig.at(c.input);
    make_dir(input);
    const char* originals[] = {"BuchBp.fasta", "BuchCc.fasta", "BuchSg.fasta"};
    std::string header = "UID\t";
    for (size_t i = 0; i < 3; ++i) {
      std::string text = read_file(std::string(PANRBH_FIXTURES) + "/tiny3/fasta/" + originals[i]);
      write_file(input + "/" + c.entries[i], c.crlf ? to_crlf_without_last_lf(text) : text);
      header += strain_name(c.entries[i]) + "\t";
    }
    RunResult r = real_run(input, rig.run());
    EXPECT_EQ(r.status, 0) << c.name << "\n" << r.out << r.err;
    Tables got = tables_of(rig.run());
    EXPECT_EQ(got.header, header) << c.name;
    EXPECT_EQ(got.rows, expected.rows) << c.name;
    EXPECT_EQ(got.regrouped, expected.regrouped) << c.name;
    for (size_t i = 0; i < 3; ++i) {
      const std::string strain = strain_name(c.entries[i]);
      EXPECT_TRUE(exists(rig.run() + "/" + db_path(strain) + ".pin")) << c.name << " " << strain;
      for (size_t j = 0; j < 3; ++j) {
        if (j == i) continue;
        const std::string table = hit_table_name(strain, strain_name(c.entries[j]));
        EXPECT_TRUE(exists(rig.run() + "/blastout/" + table)) << c.name << " " << table;
      }
    }
  }
}

}  // namespace
}  // namespace panrbh::testing
