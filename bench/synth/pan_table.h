// Synthetic regrouped pan-genome tables: n strains, a core held by all, and accessory groups whose
// strain counts follow the usual U-shape (many groups in one or nearly all strains, few between).
#pragma once

#include <cstdint>
#include <string>

namespace panrbh::synth {

struct PanTableShape {
  int strains = 4;
  int64_t core = 480;       // groups held by every strain
  int64_t accessory = 200;  // groups held by 1 to n-1 strains
  uint64_t seed = 1;
};

// The table text in the regrouped layout: header "UID" and strain names S001.., rows labelled
// <count>CG<number>, largest count first, each field followed by a tab.
std::string pan_table_text(const PanTableShape& shape);

}  // namespace panrbh::synth
