// The picture of a tree: a phylogram drawn left to right from the root, the strain names at the
// tips, branch lengths to scale and a scale bar of a round length. One row per leaf, so the
// picture grows in height with the number of strains and names never overlap. Self-contained SVG
// whose bytes depend only on the tree and the texts.
#pragma once

#include <string>
#include <string_view>

#include "tree/phylo_tree.h"

namespace panrbh {

struct TreePictureText {
  std::string title;                                   // the heading, also the SVG <title>
  std::string subtitle;                                // a smaller line under it; may be empty
  std::string length_unit = "substitutions per site";  // after the scale bar's length
};

// Draws the tree as it is rooted and ordered: root it (midpoint_root) and order it (ladderize)
// first for the usual picture. Names that are not valid UTF-8 or hold control characters are
// shown with '?' in their place.
std::string tree_svg(const Tree& tree, const TreePictureText& text);

// The scale bar's length for a tree whose deepest leaf lies `depth` from the root: 1, 2 or 5
// times a power of ten, the largest such length up to a quarter of the depth (so at least a
// tenth of it); 0 when depth is not positive.
double scale_bar_length(double depth);

}  // namespace panrbh
