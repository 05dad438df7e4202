// Synthetic pan-genome input for the grouping benchmarks: protein FASTA files, one per strain, and
// the reciprocal best-hit pairing files of every two strains, as the pairing stage leaves them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace panrbh::synth {

struct PanGenomeShape {
  int strains = 100;
  int proteins = 4000;       // per strain
  double core = 0.6;         // share of each strain's proteins that belong to core families
  double accessory = 0.3;    // share from accessory families, present in a random subset of strains
  double pair_found = 0.97;  // chance that two members of a family are reciprocal best hits
  uint64_t seed = 1;
};

struct PanGenomeFiles {
  std::vector<std::string> strains;  // names, in table order (they sort as they are numbered)
  std::vector<std::string> files;    // FASTA entry names, strain order
  uint64_t pair_lines = 0;           // pair lines over all pairing files
  uint64_t pairing_bytes = 0;
};

// Writes <dir>/in/<strain>.fasta and <dir>/filter2/<Si>_<Sj>.out (i < j); dir must exist.
// Core families have a member in every strain; accessory families in a random share of strains
// (drawn per family); the rest of each strain's proteins are its own. Within a pairing file the
// pairs stand in the order of the second strain's proteins, as the pairing stage writes them.
PanGenomeFiles write_pan_genome(const std::string& dir, const PanGenomeShape& shape);

}  // namespace panrbh::synth
