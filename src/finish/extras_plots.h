// The two pan-genome plots as self-contained SVG documents.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "finish/extras_stats.h"

namespace panrbh {

// Bars: how many groups are held by 1, 2, ... n strains (freq[k] for k strains; freq[0] is not
// drawn).
std::string frequency_svg(const std::vector<int64_t>& freq);

// Core and pan genome size against the number of strains added: median lines and min-max bands.
std::string accumulation_svg(const Accumulation& acc);

}  // namespace panrbh
