// Synthetic inputs for the pairing stages: protein FASTA files for a number of strains and a hit
// table in the search tool's tabular format for every ordered pair of them. Deterministic for a
// given seed.
#pragma once

#include <cstdint>
#include <string>

namespace panrbh::synth {

struct PairingDataShape {
  int strains = 50;
  int proteins = 3000;          // per strain
  double extra_hits = 2.0;      // mean number of hits after a query's best one
  double with_hits = 0.85;      // share of queries with any hit
  double ortholog_share = 0.8;  // share of proteins whose best hit is the same family
  uint64_t seed = 20240601;
};

struct PairingDataStats {
  uint64_t fasta_bytes = 0;
  uint64_t table_bytes = 0;
  uint64_t table_lines = 0;
  int tables = 0;
};

// "S00", "S01", ...
std::string synth_strain_name(int index);

// Writes <input_dir>/<strain>.fasta for every strain and <blastout_dir>/<a>.vs.<b>.out for every
// ordered pair of two different strains. Both folders must exist. Throws std::runtime_error when
// a file cannot be written.
PairingDataStats write_pairing_data(const PairingDataShape& shape, const std::string& input_dir,
                                    const std::string& blastout_dir);

}  // namespace panrbh::synth
