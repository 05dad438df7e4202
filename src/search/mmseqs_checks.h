// What the MMseqs2 stage checks of the proteins it searches and of the hits it is handed back,
// and what it says when a check fails.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/status.h"

namespace panrbh {

struct DistinctSequences;
struct ProteinSet;

// The warning for proteins longer than MMseqs2 searches whole, when there are any; strains: the
// strain names, by strain index.
std::optional<std::string> long_protein_warning(const ProteinSet& set,
                                                const std::vector<std::string>& strains);

// MMseqs2 keeps the hit of every sequence it searched on itself, whatever its e-value (measured
// on the short, long and low-complexity proteins of real proteomes), so a distinct sequence
// without that hit was lost on the way, and its other hits with it. hit_itself: per distinct
// sequence, whether its hit on itself was read. Fails when one is lost, saying how many, naming
// the first one's first protein.
platform::Status check_no_sequence_lost(const DistinctSequences& distinct, const ProteinSet& set,
                                        const std::vector<uint8_t>& hit_itself,
                                        const std::vector<std::string>& strains);

}  // namespace panrbh
