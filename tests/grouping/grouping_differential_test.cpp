// The real grouping stage against the literal per-combination procedure, on random pairing data.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "grouping/reference_model.h"
#include "grouping/stage_harness.h"

namespace panrbh::testing {
namespace {

std::string protein(int strain, int k) {
  std::string id = "S";
  id += std::to_string(strain);
  id += 'p';
  id += std::to_string(k);
  return id;
}

// Strains S0..S(n-1), each with a few proteins. Families of orthologs span random subsets of
// strains; a pairing file lists most (not all) pairs of the families of its two strains, in random
// order, with noise: stray pairs, repeated reference proteins, lines without a tab, extra fields,
// blank lines and CR LF line ends. Some pairing files and strain files are missing.
ModelInput random_case(uint32_t seed) {
  std::mt19937 rng(seed);
  auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; };
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };

  ModelInput in;
  const int n = pick(2, 9);
  std::vector<int> sizes(n);
  for (int i = 0; i < n; ++i) {
    in.strains.push_back("S");
    in.strains.back() += std::to_string(i);
    sizes[i] = pick(2, 10);
  }
  // member[f][i]: the protein of strain i in family f, or -1.
  const int families = pick(1, 10);
  std::vector<std::vector<int>> member(families, std::vector<int>(n, -1));
  for (auto& fam : member) {
    for (int i = 0; i < n; ++i) {
      if (chance(0.6)) fam[i] = pick(0, sizes[i] - 1);
    }
  }
  const bool crlf = chance(0.2);
  const std::string eol = crlf ? "\r\n" : "\n";
  const double pair_kept = chance(0.5) ? 1.0 : 0.75;
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      if (chance(0.08)) continue;  // missing file
      std::vector<std::string> lines;
      for (const auto& fam : member) {
        if (fam[i] >= 0 && fam[j] >= 0 && chance(pair_kept)) {
          lines.push_back(protein(i, fam[i]) + "\t" + protein(j, fam[j]));
        }
      }
      if (chance(0.3)) lines.push_back(protein(i, pick(0, 12)) + "\t" + protein(j, pick(0, 12)));
      if (chance(0.1) && !lines.empty())
        lines.push_back(lines[0].substr(0, lines[0].find('\t')) + "\t" + protein(j, pick(0, 12)));
      if (chance(0.1)) lines.push_back(protein(i, pick(0, 12)));
      if (chance(0.1)) lines.push_back(protein(i, pick(0, 12)) + "\t" + protein(j, 1) + "\t99.5");
      if (chance(0.1)) lines.push_back("");
      std::shuffle(lines.begin(), lines.end(), rng);
      std::string bytes = in.strains[i] + "\t" + in.strains[j] + eol;
      for (const std::string& l : lines) bytes += l + eol;
      if (chance(0.1) && bytes.size() > 1) bytes.resize(bytes.size() - (crlf ? 2 : 1));
      in.pairing[{i, j}] = bytes;
    }
  }
  for (int i = 0; i < n; ++i) {
    if (chance(0.05)) {
      in.fasta.push_back(std::nullopt);
      continue;
    }
    std::string bytes;
    for (int k = 0; k < sizes[i] + pick(0, 2); ++k) {
      std::string id = chance(0.05) ? protein(pick(0, n - 1), pick(0, 3)) : protein(i, k);
      bytes += ">" + id + (chance(0.5) ? " some protein" : "") + eol + "MKV" + eol;
    }
    in.fasta.push_back(bytes);
  }
  return in;
}

TEST(GroupingDifferential, MatchesTheLiteralProcedureOnRandomCases) {
  for (uint32_t seed = 1; seed <= 400; ++seed) {
    ModelInput in = random_case(seed);
    ModelOutput want = run_reference_model(in);
    // The spilled rows read back whole, and a byte or a few at a time.
    const size_t read_block = std::vector<size_t>{0, 1, 7}[seed % 3];
    StageOutput got = run_grouping_stage(in, false, {}, read_block);
    ASSERT_EQ(got.table, want.table) << "seed " << seed;
    ASSERT_EQ(got.pairing, want.pairing) << "seed " << seed;
    // Each missing pairing file is reported exactly once.
    size_t missing = 0;
    for (size_t i = 0; i < in.strains.size(); ++i) {
      for (size_t j = i + 1; j < in.strains.size(); ++j) {
        missing += in.pairing.count({static_cast<int>(i), static_cast<int>(j)}) == 0 ? 1 : 0;
      }
    }
    size_t reported = 0;
    for (size_t at = got.console.find("openfilter2Err: "); at != std::string::npos;
         at = got.console.find("openfilter2Err: ", at + 1)) {
      ++reported;
    }
    ASSERT_EQ(reported, missing) << "seed " << seed << "\n" << got.console;
  }
}

}  // namespace
}  // namespace panrbh::testing
