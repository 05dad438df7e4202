// The grouping taken literally, one combination after another over in-memory pairing files: the
// oracle against which the real grouping stage is checked. It visits 2^n - n - 1 combinations, so
// it is meant for small n only.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace panrbh::testing {

struct ModelInput {
  std::vector<std::string> strains;  // table columns, strain index order
  // Raw bytes of the pairing file of strains (i, j), i < j; an absent key is a missing file.
  std::map<std::pair<int, int>, std::string> pairing;
  // Raw bytes of each strain's FASTA file; nullopt is a file that cannot be opened.
  std::vector<std::optional<std::string>> fasta;
};

struct ModelOutput {
  std::string table;  // the whole pan-genome table, header line included
  std::map<std::pair<int, int>, std::string> pairing;  // final bytes of every pairing file
};

ModelOutput run_reference_model(const ModelInput& input);

}  // namespace panrbh::testing
