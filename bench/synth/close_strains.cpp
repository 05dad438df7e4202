/*
 * Builds a shared list of core sequences first, then gives each strain a copy of it, changes a few
 * residues in that copy, appends freshly drawn proteins and writes the lot as one FASTA file. One
 * generator seeded from the shape feeds every draw, so adding, dropping or reordering a draw
 * changes all sequences after it.
 */
#include "synth/close_strains.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <unordered_set>

#include "platform/file.h"
#include "platform/fs.h"

namespace panrbh::synth {

namespace {

// Amino acids with weights near their frequencies in bacterial proteomes (per mille).
constexpr char kResidues[] = "ACDEFGHIKLMNPQRSTVWY";
// Each weight belongs to the letter at the same index in kResidues. They add up to 1002, which is
// fine because discrete_distribution normalises them.
constexpr int kWeights[] = {89, 11, 54, 63, 40, 72, 22, 65, 58, 100,
                            24, 42, 44, 39, 53, 60, 54, 69, 13, 30};

class Residues {
 public:
  explicit Residues(std::mt19937_64& rng)
      : rng_(rng), pick_(std::begin(kWeights), std::end(kWeights)) {}
  char one() { return kResidues[pick_(rng_)]; }
  std::string protein(int length) {
    std::string s = "M";
    while (static_cast<int>(s.size()) < length) s += one();
    return s;
  }
  // A copy of s with n residues (never the first) changed to another residue.
  std::string mutate(std::string s, int n) {
    // Index 0 is left out to keep the leading M, so s needs at least two residues. A position can
    // come up twice, so n counts the changes made, not the positions that differ in the end.
    std::uniform_int_distribution<size_t> at(1, s.size() - 1);
    for (int i = 0; i < n; ++i) {
      const size_t k = at(rng_);
      char c = one();
      while (c == s[k]) c = one();
      s[k] = c;
    }
    return s;
  }

 private:
  std::mt19937_64& rng_;
  std::discrete_distribution<int> pick_;
};

std::string strain_name(int i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "C%04d", i);
  return buf;
}

void write_whole(const std::string& path, const std::string& content) {
  platform::OutputFile out;
  // The chain stops at the first failure, and close is checked too, so an error reported only
  // there still throws.
  if (!out.create(path).ok() || !out.write(content).ok() || !out.close().ok()) {
    throw std::runtime_error("cannot write " + path);
  }
}

void add_record(std::string& fasta, const std::string& name, const std::string& seq) {
  fasta += '>';
  fasta += name;
  fasta += '\n';
  for (size_t i = 0; i < seq.size(); i += 60) {
    fasta += seq.substr(i, 60);
    fasta += '\n';
  }
}

}  // namespace

CloseStrainsFiles write_close_strains(const std::string& dir, const CloseStrainsShape& shape) {
  std::mt19937_64 rng(shape.seed);
  std::uniform_real_distribution<double> unit(0, 1);
  // Lengths of bacterial proteins: mostly 100-500 residues, a few long ones.
  std::lognormal_distribution<double> length(5.6, 0.5);
  // The median is exp(5.6), about 270 residues; the clamp keeps each length within 40 to 2000.
  auto draw_length = [&] { return std::max(40, std::min(2000, static_cast<int>(length(rng)))); };
  Residues residues(rng);

  std::vector<std::string> core;
  for (int k = 0; k < shape.core; ++k) {
    if (k > 0 && unit(rng) < shape.paralogs) {
      std::uniform_int_distribution<int> ancestor(0, k - 1);
      // This reference points into core. It stays usable because mutate copies the string and
      // returns before push_back can reallocate the vector.
      const std::string& a = core[ancestor(rng)];
      core.push_back(residues.mutate(a, static_cast<int>(a.size() * 0.4)));
    } else {
      core.push_back(residues.protein(draw_length()));
    }
  }

  CloseStrainsFiles result;
  std::unordered_set<std::string> seen;
  std::uniform_int_distribution<int> which(0, shape.core - 1);
  std::uniform_int_distribution<int> changes(1, 3);
  for (int i = 0; i < shape.strains; ++i) {
    const std::string strain = strain_name(i);
    std::vector<std::string> proteins = core;
    for (int m = 0; m < shape.mutated && shape.core > 0; ++m) {
      // The same protein may be picked again, and its changes then add up, so shape.mutated is an
      // upper limit.
      std::string& p = proteins[which(rng)];
      p = residues.mutate(p, changes(rng));
    }
    for (int g = 0; g < shape.own; ++g) proteins.push_back(residues.protein(draw_length()));
    std::string fasta;
    // Own proteins come after the core, so a core protein has the same number in every strain: the
    // first is C0000_00001, C0001_00001 and so on.
    for (size_t k = 0; k < proteins.size(); ++k) {
      char name[64];
      std::snprintf(name, sizeof name, "%s_%05zu", strain.c_str(), k + 1);
      add_record(fasta, name, proteins[k]);
      seen.insert(proteins[k]);
    }
    result.proteins += proteins.size();
    result.files.push_back(platform::join(dir, strain + ".fasta"));
    write_whole(result.files.back(), fasta);
  }
  result.distinct = seen.size();
  return result;
}

}  // namespace panrbh::synth
