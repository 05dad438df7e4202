// What the MMseqs2 stage says of proteins too long for MMseqs2 to search whole.
#include "search/mmseqs_checks.h"

#include <gtest/gtest.h>

#include "search/feed_strain.h"
#include "search/mmseqs_hits.h"

namespace panrbh {
namespace {

// A strain file's record of a protein of that many residues.
std::string record(const std::string& id, size_t residues) {
  return ">" + id + "\n" + std::string(residues, 'M') + "\n";
}

TEST(MmseqsChecks, NamesTheFirstFewProteinsLongerThanMmseqs2SearchesWhole) {
  const std::vector<std::string> strains = {"A", "B", "C"};
  // 65,535 residues are searched whole.
  const std::string a = record("short", 300) + record("edge", 65535);
  ProteinSetBuilder builder;
  feed(builder, a);
  EXPECT_EQ(long_protein_warning(builder.take(), strains), std::nullopt);

  const std::string b = record("titin", 65536);
  feed(builder, a);
  feed(builder, b);
  EXPECT_EQ(long_protein_warning(builder.take(), strains),
            "MMseqs2 may miss hits of proteins longer than 65,535 residues (blastp searches them "
            "whole): titin (B, 65536 residues)");
  std::string c;
  for (int i = 1; i <= 6; ++i) c += record("p" + std::to_string(i), 70000);
  for (const std::string& strain : {a, b, c}) feed(builder, strain);
  EXPECT_EQ(long_protein_warning(builder.take(), strains),
            "MMseqs2 may miss hits of proteins longer than 65,535 residues (blastp searches them "
            "whole): titin (B, 65536 residues), p1 (C, 70000 residues), p2 (C, 70000 residues), "
            "p3 (C, 70000 residues), p4 (C, 70000 residues) and 2 more");
}

}  // namespace
}  // namespace panrbh
