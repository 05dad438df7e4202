// Synthetic proteomes of close strains of one species, for the search benchmarks: a core set of
// proteins that every strain carries letter for letter, except for a few point mutations of its
// own, and a few genes found in that strain alone. Unlike write_pan_genome's proteins, these
// sequences differ as real ones do, so a search finds families, variants and strangers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace panrbh::synth {

struct CloseStrainsShape {
  int strains = 25;
  int core = 280;         // proteins every strain carries
  int mutated = 5;        // core proteins per strain with point mutations of that strain alone
  int own = 10;           // genes per strain found in no other strain
  double paralogs = 0.2;  // share of core proteins that descend from another core protein
  uint64_t seed = 1;
};

struct CloseStrainsFiles {
  std::vector<std::string> files;  // <dir>/<strain>.fasta, strain order
  uint64_t proteins = 0;
  uint64_t distinct = 0;  // distinct sequences over all strains
};

// Writes one FASTA file per strain into dir (which must exist). A mutated protein differs from
// its core sequence in 1 to 3 residues; a paralog keeps about 60 % of its ancestor's residues, so
// that MMseqs2 and blastp find hits between different families too.
CloseStrainsFiles write_close_strains(const std::string& dir, const CloseStrainsShape& shape);

}  // namespace panrbh::synth
