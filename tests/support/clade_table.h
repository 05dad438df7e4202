// A synthetic pan-genome with the structure of real ones, for the pictures and the page: a random
// tree over the strains, a core held by nearly all of them, and groups gained on a branch of the
// tree (held by the strains below it) and lost again here and there, so that the presence/absence
// matrix shows clades as real ones do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/pg_table.h"

namespace panrbh::testing {

struct CladeTable {
  PanTable table;      // rows from the most strains down, labelled as a regrouped table's
  std::string newick;  // the tree, with the strain names at its leaves and branch lengths
};

CladeTable clade_table(const std::vector<std::string>& strains, size_t groups, uint64_t seed);

// The table in the regrouped table's text layout.
std::string pan_table_text(const PanTable& table);

// A row as one text per strain of its table: the member's ID, or empty.
std::vector<std::string> row_ids(PanRow row, size_t strains);

// Names S001, S002, ...
std::vector<std::string> numbered_strains(size_t n);

}  // namespace panrbh::testing
