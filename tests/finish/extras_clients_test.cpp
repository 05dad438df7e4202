// Downstream programs read what write_extras writes: scoary runs an association study on the
// presence/absence CSV, and rsvg-convert renders both plots.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "finish/extras_fixture.h"
#include "support/scratch.h"

namespace panrbh {
namespace {

using testing::ExtrasRun;
using testing::installed;
using testing::read_file;
using testing::run_extras;
using testing::run_program;

// S01 ... S10
std::string strain(int s) {
  // One zero is put in front of numbers below 10, so strain(3) gives S03 and strain(10) gives S10.
  // The trait file takes its names from here too, because scoary matches strains by name.
  std::string name = s < 10 ? "S0" : "S";
  return name.append(std::to_string(s));
}

// Ten strains S01..S10. Group 5CG0001 is held by exactly S01 to S05, the strains with the trait;
// the other groups follow patterns that match the trait less well.
std::string association_table() {
  std::string t = "UID\t";
  for (int s = 1; s <= 10; ++s) t.append(strain(s)).append("\t");
  t += "\n";
  // Character s of the pattern stands for strain s + 1, so a pattern needs ten characters. A '1'
  // becomes the member ID label_s and anything else the '-' of an absent member: 0110010110 fills
  // S02, S03, S06, S08 and S09.
  auto row = [&](const std::string& label, const std::string& pattern) {
    t += label + "\t";
    for (int s = 0; s < 10; ++s) {
      t += pattern[static_cast<size_t>(s)] == '1' ? label + "_" + std::to_string(s) + "\t" : "-\t";
    }
    t += "\n";
  };
  row("10CG0001", "1111111111");
  row("6CG0001", "1111011000");
  row("5CG0001", "1111100000");
  row("5CG0002", "1010101010");
  row("5CG0003", "0110010110");
  row("4CG0001", "1100001100");
  row("3CG0001", "0001110000");
  row("2CG0001", "0000000011");
  row("1CG0001", "0100000000");
  return t;
}

TEST(ExtrasClients, ScoaryNamesTheGroupThatTracksTheTrait) {
  if (!installed("scoary")) GTEST_SKIP() << "scoary is not installed";
  ExtrasRun r;
  const std::string table = association_table();
  run_extras(r, {}, table.c_str());
  // Failures are printed on standard output, so an empty text is needed before scoary is given the
  // CSV.
  ASSERT_EQ(r.out, "");
  std::string traits = "Name,Trait\n";
  for (int s = 1; s <= 10; ++s) {
    traits.append(strain(s)).append(s <= 5 ? ",1\n" : ",0\n");
  }
  testing::write_file(r.run() + "/traits.csv", traits);
  // Without --no-time scoary puts a time stamp into the result's file name, and the fixed name
  // read below would not exist.
  auto res = run_program({"scoary", "-g", "gene_presence_absence.csv", "-t", "traits.csv", "-o",
                          "outdir", "--no-time"},
                         r.run());
  ASSERT_EQ(res.status, 0) << res.out << res.err;
  const std::string results = read_file(r.run() + "/outdir/Trait.results.csv");
  // The header line, then the best-scoring group first.
  size_t first_row = results.find('\n') + 1;
  // Ten characters cover the quoted label and its comma: 1 + 7 + 1 + 1.
  EXPECT_EQ(results.substr(first_row, 10), "\"5CG0001\",") << results;
  EXPECT_EQ(results.find("10CG0001"), std::string::npos) << "a core group cannot be associated";
}

TEST(ExtrasClients, PlotsRenderAndAreSelfContained) {
  if (!installed("rsvg-convert")) GTEST_SKIP() << "rsvg-convert is not installed";
  struct Case {
    const char* name;
    std::string table;
  };
  const std::vector<Case> cases = {
      {"ten strains", association_table()},
      {"one strain", "UID\tA\t\n1CG0001\ta1\t\n"},
      {"no row", "UID\tA\tB\t\n"},
      {"no strain", "UID\t\n"},
  };
  for (const Case& c : cases) {
    // A fresh run folder per case keeps the plots of one table from standing in for those of the
    // next.
    ExtrasRun r;
    run_extras(r, {}, c.table.c_str());
    ASSERT_EQ(r.out, "") << c.name;
    for (const char* svg : {"pangenome_frequency.svg", "pangenome_accumulation.svg"}) {
      const std::string text = read_file(r.run() + "/" + svg);
      // These are the ways an SVG pulls in outside content or runs a script; "href" also matches
      // xlink:href.
      for (const char* outside : {"href", "<script", "@import", "url("}) {
        EXPECT_EQ(text.find(outside), std::string::npos) << c.name << " " << svg << " " << outside;
      }
      EXPECT_NE(text.find("<title>"), std::string::npos);
      auto res = run_program({"rsvg-convert", "-o", "x.png", svg}, r.run());
      EXPECT_EQ(res.status, 0) << c.name << " " << svg << ": " << res.err;
      // A renderer can warn and still exit with 0, so standard error must be empty as well.
      EXPECT_EQ(res.err, "") << c.name << " " << svg;
      // A PNG file starts with a non-ASCII byte followed by the letters PNG, hence the offset of
      // 1.
      EXPECT_EQ(read_file(r.run() + "/x.png").substr(1, 3), "PNG") << c.name << " " << svg;
    }
  }
}

}  // namespace
}  // namespace panrbh
