// What the MMseqs2 stage says of proteins too long for MMseqs2 to search whole.
#include "search/mmseqs_checks.h"

#include <gtest/gtest.h>

#include "search/mmseqs_hits.h"

namespace panrbh {
namespace {

Protein protein(const std::string& id, size_t residues, uint32_t strain) {
  return Protein{id, std::string(residues, 'M'), strain, 0};
}

TEST(MmseqsChecks, NamesTheFirstFewProteinsLongerThanMmseqs2SearchesWhole) {
  const std::vector<std::string> strains = {"A", "B"};
  ProteinSet set;
  // 65,535 residues are searched whole.
  set.proteins = {protein("short", 300, 0), protein("edge", 65535, 0)};
  EXPECT_EQ(long_protein_warning(set, strains), std::nullopt);

  set.proteins.push_back(protein("titin", 65536, 1));
  EXPECT_EQ(long_protein_warning(set, strains),
            "MMseqs2 may miss hits of proteins longer than 65,535 residues (blastp searches them "
            "whole): titin (B, 65536 residues)");
  for (int i = 1; i <= 6; ++i) set.proteins.push_back(protein("p" + std::to_string(i), 70000, 0));
  EXPECT_EQ(long_protein_warning(set, strains),
            "MMseqs2 may miss hits of proteins longer than 65,535 residues (blastp searches them "
            "whole): titin (B, 65536 residues), p1 (A, 70000 residues), p2 (A, 70000 residues), "
            "p3 (A, 70000 residues), p4 (A, 70000 residues) and 2 more");
}

}  // namespace
}  // namespace panrbh
