// A phylogenetic tree in memory, and what is done with it between the tree program and the files:
// the generated leaf names replaced by the strains', the splits of the unrooted tree, and the
// rooting and ordering used for the picture.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "platform/status.h"

namespace panrbh {

struct TreeNode {
  // A leaf's name; on an inner node the label of the branch above it (the tree program's support
  // value), often empty.
  std::string label;
  double length = 0;        // of the branch above the node
  bool has_length = false;  // the branch length was given
  int parent = -1;
  std::vector<int> children;
};

// Nodes by index; the root has no parent. A tree as read from a tree program is unrooted in
// meaning: its root is only where the text starts.
struct Tree {
  std::vector<TreeNode> nodes;
  int root = -1;

  bool is_leaf(int node) const { return nodes[static_cast<size_t>(node)].children.empty(); }
  // Every node after its parent, children in their order (the order of the leaves in a picture).
  std::vector<int> preorder() const;
  // The leaves in preorder.
  std::vector<int> leaves() const;
  std::vector<std::string> leaf_names() const;
};

// Replaces each leaf name s<i> by names[i]. Every leaf must carry one of s0 .. s<n-1> and each of
// them must appear exactly once; inner labels are left alone. A failure says what is wrong (the
// tree is then unchanged).
platform::Status rename_safe_leaves(Tree& tree, const std::vector<std::string>& names);

// The splits of the unrooted tree that leave at least two leaves on each side, each written as
// the sorted names of the side that does not hold the smallest name of all.
std::set<std::vector<std::string>> tree_splits(const Tree& tree);

// Whether the unrooted tree separates `side` from the other leaves by one branch, wherever its
// root lies. Names not in the tree make it false.
bool has_split(const Tree& tree, const std::vector<std::string>& side);

// Roots the tree halfway along its longest leaf-to-leaf path (branch lengths; missing and
// negative ones count as 0), in time linear in the nodes: a new root splits the branch the midpoint
// falls on, or the inner node it falls on becomes the root. An inner node left with a single child
// is removed, its branch added to its child's. Inner labels stay with their branch. A tree of
// all-zero lengths or with fewer than three leaves keeps its root.
void midpoint_root(Tree& tree);

// Orders every node's children by their number of leaves, smallest first (ties keep their order),
// so that the picture runs in a staircase.
void ladderize(Tree& tree);

}  // namespace panrbh
