// The gene presence/absence matrix of the regrouped table beside the core-genome tree: one row per
// strain, in the tree's leaf order, one column per group, core groups first, then by the number
// of strains that hold them. Runs of present cells in a row are drawn as one rectangle, and a
// table wider than the picture has room for shows a column of pixels per a few groups, shaded by
// the share of them the strain holds, so 500 strains and 20,000 groups stay a small file.
// Self-contained SVG whose bytes depend only on the table, the tree and the note.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/pg_table.h"
#include "platform/status.h"
#include "tree/phylo_tree.h"

namespace panrbh {

// The widest matrix drawn, in pixels: more groups than this share columns of pixels.
inline constexpr size_t kMatrixMaxWidth = 1200;

struct MatrixOrder {
  std::vector<size_t> rows;     // the strain (column of the table) of each row, top first
  std::vector<size_t> columns;  // the group (row of the table) of each column, left first
};

// Rows: the tree's leaves in the order it is drawn, or the table's strains in their order when
// there is no tree. Columns: the groups by the number of strains that hold them, most first;
// among equals, by who holds them read from the top row down (a group the top row holds before
// one it lacks), so that the groups of a clade stand together; then in table order. Fails when
// the tree's leaves are not the table's strains, each once.
platform::Result<MatrixOrder> matrix_order(const PanTable& table, const Tree* tree);

// How many groups share a column of pixels: 1 up to kMatrixMaxWidth groups, else enough that
// the columns fit in it.
size_t groups_per_pixel_column(size_t groups);

// The picture. tree: drawn as it is rooted and ordered (midpoint_root and ladderize it first), or
// null; no_tree_note: the subtitle's reason when there is none ("no core-genome tree: ...").
// Fails as matrix_order does.
platform::Result<std::string> pangenome_matrix_svg(const PanTable& table, const Tree* tree,
                                                   std::string_view no_tree_note);

}  // namespace panrbh
