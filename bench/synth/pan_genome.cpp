/*
 * Decides first which family each protein of each strain belongs to, and then derives both the
 * FASTA files and the pairing files from that one table. The pairs therefore come from the family
 * numbers and chance, not from comparing sequences.
 */
#include "synth/pan_genome.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <stdexcept>

#include "platform/file.h"
#include "platform/fs.h"

namespace panrbh::synth {

namespace {

std::string strain_name(int i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "S%04d", i);
  return buf;
}

std::string protein_name(int strain, int k) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "S%04d_WP%07d.1", strain, k);
  return buf;
}

void write_whole(const std::string& path, const std::string& content) {
  platform::OutputFile out;
  if (!out.create(path).ok() || !out.write(content).ok() || !out.close().ok()) {
    throw std::runtime_error("cannot write " + path);
  }
}

}  // namespace

PanGenomeFiles write_pan_genome(const std::string& dir, const PanGenomeShape& shape) {
  std::mt19937_64 rng(shape.seed);
  std::uniform_real_distribution<double> unit(0, 1);
  const int n = shape.strains;
  const int m = shape.proteins;
  // Core families take the numbers 0 to core - 1 and accessory ones follow. The defaults give 2400
  // of each: 4000 * 0.6, and 2 * 4000 * 0.3.
  const int core = static_cast<int>(m * shape.core);
  // Accessory families appear in a share of strains drawn per family (mean 0.5), so there are
  // about twice as many of them as accessory proteins per strain.
  const int accessory_families = static_cast<int>(2 * m * shape.accessory);

  // family_of[i][k]: the family of protein k of strain i, or -1 for a strain's own protein.
  std::vector<std::vector<int>> family_of(n);
  std::vector<double> presence(accessory_families);
  for (double& p : presence) p = 0.05 + 0.9 * unit(rng);
  for (int i = 0; i < n; ++i) {
    std::vector<int> fams;
    for (int f = 0; f < core; ++f) fams.push_back(f);
    // Each family is added at most once per strain, which lets member_a below hold a single index
    // per family. The size check stops at m proteins.
    for (int a = 0; a < accessory_families && static_cast<int>(fams.size()) < m; ++a) {
      if (unit(rng) < presence[a]) fams.push_back(core + a);
    }
    while (static_cast<int>(fams.size()) < m) fams.push_back(-1);
    // The position after shuffling is the protein's number, so members of one family usually have
    // different numbers in different strains.
    std::shuffle(fams.begin(), fams.end(), rng);  // genome order
    family_of[i] = std::move(fams);
  }

  PanGenomeFiles result;
  if (!platform::make_dirs(platform::join(dir, "in")).ok() ||
      !platform::make_dirs(platform::join(dir, "filter2")).ok()) {
    throw std::runtime_error("cannot make the folders of " + dir);
  }
  const std::string residues = "MKVLAAGIIGLTSSAFAAEPKTLEQRIADLEKRLSALEERVNNAPQAGGSWTDKVLEHHHHH";
  for (int i = 0; i < n; ++i) {
    result.strains.push_back(strain_name(i));
    result.files.push_back(strain_name(i) + ".fasta");
    std::string fasta;
    for (int k = 0; k < m; ++k) {
      fasta += '>';
      fasta += protein_name(i, k);
      fasta += " hypothetical protein [";
      fasta += result.strains.back();
      fasta += "]\n";
      // Every protein gets the same 300 residues; only the headers differ.
      for (int line = 0; line < 5; ++line) fasta += residues.substr(0, 60) + "\n";
    }
    write_whole(platform::join(dir, "in/" + result.files.back()), fasta);
  }

  const int families = core + accessory_families;
  std::vector<int> member_a(families);
  for (int i = 0; i < n; ++i) {
    // Turns family_of[i] around, from family to protein index. The reset removes the entries of
    // the previous strain, whose families strain i may lack.
    std::fill(member_a.begin(), member_a.end(), -1);
    for (int k = 0; k < m; ++k) {
      if (family_of[i][k] >= 0) member_a[family_of[i][k]] = k;
    }
    for (int j = i + 1; j < n; ++j) {
      // This line with the two strain names counts towards pairing_bytes but not pair_lines.
      std::string text = result.strains[i] + "\t" + result.strains[j] + "\n";
      for (int k = 0; k < m; ++k) {
        int f = family_of[j][k];
        // The test for -1 must come first, since f is then used as an index. A random number is
        // drawn only for families both strains have.
        if (f < 0 || member_a[f] < 0 || unit(rng) >= shape.pair_found) continue;
        text += protein_name(i, member_a[f]) + "\t" + protein_name(j, k) + "\n";
        ++result.pair_lines;
      }
      result.pairing_bytes += text.size();
      write_whole(
          platform::join(dir, "filter2/" + result.strains[i] + "_" + result.strains[j] + ".out"),
          text);
    }
  }
  return result;
}

}  // namespace panrbh::synth
