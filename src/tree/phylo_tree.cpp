#include "tree/phylo_tree.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <utility>

#include "tree/alignment.h"

namespace panrbh {

namespace {

size_t at(int node) {
  return static_cast<size_t>(node);
}

// The nodes below and including each node's children, in postorder (children before parents).
std::vector<int> postorder(const Tree& tree) {
  std::vector<int> order = tree.preorder();
  std::reverse(order.begin(), order.end());
  return order;
}

// Renumbers the nodes reachable from the root in preorder and drops the rest.
void compact(Tree& tree) {
  std::vector<int> order = tree.preorder();
  std::vector<int> index(tree.nodes.size(), -1);
  for (size_t i = 0; i < order.size(); ++i) index[at(order[i])] = static_cast<int>(i);
  std::vector<TreeNode> nodes;
  nodes.reserve(order.size());
  for (int old : order) {
    TreeNode node = std::move(tree.nodes[at(old)]);
    if (node.parent >= 0) node.parent = index[at(node.parent)];
    for (int& child : node.children) child = index[at(child)];
    nodes.push_back(std::move(node));
  }
  tree.nodes = std::move(nodes);
  tree.root = tree.nodes.empty() ? -1 : 0;
}

// A branch of the unrooted tree: `lower` was the child end when the tree was read.
struct Edge {
  int lower;
  int upper;
  double length;
  bool has_length;
  std::string label;  // the support label that the lower end carried, if it was an inner node
};

struct Neighbor {
  int node;
  size_t edge;
};

struct Unrooted {
  std::vector<Edge> edges;
  std::vector<std::vector<Neighbor>> adjacent;  // children first, then the parent
};

Unrooted unrooted(const Tree& tree) {
  Unrooted u;
  u.adjacent.resize(tree.nodes.size());
  for (int node : tree.preorder()) {
    const TreeNode& n = tree.nodes[at(node)];
    if (n.parent < 0) continue;
    size_t e = u.edges.size();
    // A negative length (some tree programs give them) counts as zero.
    const double length = n.has_length && n.length > 0 ? n.length : 0.0;
    u.edges.push_back(
        {node, n.parent, length, n.has_length, n.children.empty() ? std::string() : n.label});
    u.adjacent[at(n.parent)].push_back({node, e});
  }
  for (size_t e = 0; e < u.edges.size(); ++e) {
    u.adjacent[at(u.edges[e].lower)].push_back({u.edges[e].upper, e});
  }
  return u;
}

// Distances (sum of branch lengths) from `from` to every node, and the neighbor on the way back
// (none for `from`). Each node is visited once, whatever the lengths.
void distances(const Unrooted& u, int from, std::vector<double>& dist, std::vector<int>& back) {
  dist.assign(u.adjacent.size(), 0);
  back.assign(u.adjacent.size(), -1);
  std::vector<bool> seen(u.adjacent.size(), false);
  std::vector<int> stack = {from};
  seen[at(from)] = true;
  while (!stack.empty()) {
    int node = stack.back();
    stack.pop_back();
    for (const Neighbor& nb : u.adjacent[at(node)]) {
      if (seen[at(nb.node)]) continue;
      seen[at(nb.node)] = true;
      dist[at(nb.node)] = dist[at(node)] + u.edges[nb.edge].length;
      back[at(nb.node)] = node;
      stack.push_back(nb.node);
    }
  }
}

int farthest_leaf(const Tree& tree, const std::vector<double>& dist) {
  int best = -1;
  for (int leaf : tree.leaves()) {
    if (best < 0 || dist[at(leaf)] > dist[at(best)]) best = leaf;
  }
  return best;
}

// Gives every node its parent, branch and label as seen from `root`.
void orient(Tree& tree, const Unrooted& u, int root) {
  std::vector<bool> done(tree.nodes.size(), false);
  for (TreeNode& n : tree.nodes) n.children.clear();
  tree.root = root;
  tree.nodes[at(root)].parent = -1;
  tree.nodes[at(root)].has_length = false;
  tree.nodes[at(root)].length = 0;
  std::vector<int> stack = {root};
  done[at(root)] = true;
  // Nodes are visited depth first, but children are listed in adjacency order.
  while (!stack.empty()) {
    int node = stack.back();
    stack.pop_back();
    std::vector<int> next;
    for (const Neighbor& nb : u.adjacent[at(node)]) {
      if (done[at(nb.node)]) continue;
      done[at(nb.node)] = true;
      const Edge& e = u.edges[nb.edge];
      TreeNode& child = tree.nodes[at(nb.node)];
      child.parent = node;
      child.length = e.length;
      child.has_length = e.has_length;
      tree.nodes[at(node)].children.push_back(nb.node);
      next.push_back(nb.node);
    }
    for (auto it = next.rbegin(); it != next.rend(); ++it) stack.push_back(*it);
  }
  // Inner labels follow their branch: the end that is now the lower one carries it.
  for (const Edge& e : u.edges) {
    int lower = tree.nodes[at(e.lower)].parent == e.upper ? e.lower : e.upper;
    if (!tree.nodes[at(lower)].children.empty()) tree.nodes[at(lower)].label = e.label;
  }
}

// Removes inner nodes other than the root that have a single child.
void splice_single_children(Tree& tree) {
  for (int node : postorder(tree)) {
    TreeNode& n = tree.nodes[at(node)];
    if (n.parent < 0 || n.children.size() != 1) continue;
    int child = n.children.front();
    TreeNode& c = tree.nodes[at(child)];
    c.length += n.length;
    c.has_length = c.has_length || n.has_length;
    c.parent = n.parent;
    for (int& sibling : tree.nodes[at(n.parent)].children) {
      if (sibling == node) sibling = child;
    }
    n.children.clear();
    n.parent = -1;
  }
}

// Bit sets of the leaves below each node, over the leaves' positions in tree.leaves().
std::vector<std::vector<bool>> leaves_below(const Tree& tree, const std::vector<int>& leaves) {
  std::vector<int> position(tree.nodes.size(), -1);
  for (size_t i = 0; i < leaves.size(); ++i) position[at(leaves[i])] = static_cast<int>(i);
  std::vector<std::vector<bool>> below(tree.nodes.size());
  for (int node : postorder(tree)) {
    std::vector<bool>& set = below[at(node)];
    set.assign(leaves.size(), false);
    if (position[at(node)] >= 0) set[at(position[at(node)])] = true;
    for (int child : tree.nodes[at(node)].children) {
      const std::vector<bool>& sub = below[at(child)];
      for (size_t i = 0; i < sub.size(); ++i) {
        if (sub[i]) set[i] = true;
      }
    }
  }
  return below;
}

// The side of a split, given as membership over `names`, written as it is kept in tree_splits.
std::vector<std::string> canonical_side(const std::vector<std::string>& names,
                                        const std::vector<bool>& member) {
  size_t smallest = 0;
  for (size_t i = 1; i < names.size(); ++i) {
    if (names[i] < names[smallest]) smallest = i;
  }
  bool flip = member[smallest];
  std::vector<std::string> side;
  for (size_t i = 0; i < names.size(); ++i) {
    if (member[i] != flip) side.push_back(names[i]);
  }
  std::sort(side.begin(), side.end());
  return side;
}

}  // namespace

std::vector<int> Tree::preorder() const {
  std::vector<int> order;
  if (root < 0) return order;
  order.reserve(nodes.size());
  std::vector<int> stack = {root};
  while (!stack.empty()) {
    int node = stack.back();
    stack.pop_back();
    order.push_back(node);
    const std::vector<int>& children = nodes[at(node)].children;
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
  }
  return order;
}

std::vector<int> Tree::leaves() const {
  std::vector<int> out;
  for (int node : preorder()) {
    if (is_leaf(node)) out.push_back(node);
  }
  return out;
}

std::vector<std::string> Tree::leaf_names() const {
  std::vector<std::string> out;
  for (int leaf : leaves()) out.push_back(nodes[at(leaf)].label);
  return out;
}

platform::Status rename_safe_leaves(Tree& tree, const std::vector<std::string>& names) {
  using platform::Status;
  std::vector<int> leaves = tree.leaves();
  std::vector<int> leaf_of(names.size(), -1);
  for (int leaf : leaves) {
    const std::string& label = tree.nodes[at(leaf)].label;
    std::optional<size_t> index = safe_index(label);
    if (!index || *index >= names.size()) {
      return Status::failure("unexpected leaf name \"" + label + "\"");
    }
    if (leaf_of[*index] >= 0) return Status::failure("leaf \"" + label + "\" appears twice");
    leaf_of[*index] = leaf;
  }
  for (size_t i = 0; i < names.size(); ++i) {
    if (leaf_of[i] < 0) return Status::failure("leaf \"" + safe_name(i) + "\" is missing");
  }
  for (size_t i = 0; i < names.size(); ++i) tree.nodes[at(leaf_of[i])].label = names[i];
  return {};
}

std::set<std::vector<std::string>> tree_splits(const Tree& tree) {
  std::set<std::vector<std::string>> splits;
  std::vector<int> leaves = tree.leaves();
  std::vector<std::string> names = tree.leaf_names();
  std::vector<std::vector<bool>> below = leaves_below(tree, leaves);
  for (int node : tree.preorder()) {
    if (node == tree.root) continue;
    const std::vector<bool>& side = below[at(node)];
    size_t count = static_cast<size_t>(std::count(side.begin(), side.end(), true));
    if (count < 2 || count + 2 > leaves.size()) continue;
    splits.insert(canonical_side(names, side));
  }
  return splits;
}

bool has_split(const Tree& tree, const std::vector<std::string>& side) {
  std::vector<std::string> names = tree.leaf_names();
  std::vector<bool> member(names.size(), false);
  for (const std::string& name : side) {
    auto it = std::find(names.begin(), names.end(), name);
    if (it == names.end()) return false;
    member[static_cast<size_t>(it - names.begin())] = true;
  }
  size_t count = static_cast<size_t>(std::count(member.begin(), member.end(), true));
  if (count == 0 || count == names.size()) return false;
  if (count == 1 || count + 1 == names.size()) return true;  // a leaf's own branch
  return tree_splits(tree).count(canonical_side(names, member)) > 0;
}

void midpoint_root(Tree& tree) {
  std::vector<int> leaves = tree.leaves();
  if (leaves.size() < 2) return;
  Unrooted u = unrooted(tree);
  std::vector<double> dist;
  std::vector<int> back;
  distances(u, leaves.front(), dist, back);
  int b = farthest_leaf(tree, dist);
  distances(u, b, dist, back);
  int c = farthest_leaf(tree, dist);
  double diameter = dist[at(c)];
  if (!(diameter > 0)) return;
  double half = diameter / 2;
  double tolerance = diameter * 1e-12;

  // Walk from c back towards b until the distance from b falls to half the diameter.
  int node = c;
  while (back[at(node)] >= 0 && dist[at(back[at(node)])] > half + tolerance) {
    node = back[at(node)];
  }
  int toward_b = back[at(node)];
  int new_root = -1;
  if (std::fabs(dist[at(toward_b)] - half) <= tolerance) {
    new_root = toward_b;
  } else if (std::fabs(dist[at(node)] - half) <= tolerance) {
    new_root = node;
  } else {
    // Split the branch between toward_b and node with a new root node.
    size_t e = 0;
    for (const Neighbor& nb : u.adjacent[at(node)]) {
      if (nb.node == toward_b) e = nb.edge;
    }
    new_root = static_cast<int>(tree.nodes.size());
    tree.nodes.emplace_back();
    u.adjacent.emplace_back();
    Edge whole = u.edges[e];
    int lower = whole.lower;
    int upper = whole.upper;
    double lower_part = (lower == node) ? dist[at(node)] - half : half - dist[at(toward_b)];
    u.edges[e] = {lower, new_root, lower_part, whole.has_length, whole.label};
    size_t e2 = u.edges.size();
    u.edges.push_back({upper, new_root, whole.length - lower_part, whole.has_length, {}});
    auto relink = [&](int from, int old_to, int new_to, size_t edge) {
      for (Neighbor& nb : u.adjacent[at(from)]) {
        if (nb.node == old_to) nb = {new_to, edge};
      }
    };
    relink(lower, upper, new_root, e);
    relink(upper, lower, new_root, e2);
    // The b side first.
    bool lower_on_b_side = lower == toward_b;
    u.adjacent[at(new_root)] = lower_on_b_side ? std::vector<Neighbor>{{lower, e}, {upper, e2}}
                                               : std::vector<Neighbor>{{upper, e2}, {lower, e}};
  }
  orient(tree, u, new_root);
  splice_single_children(tree);
  compact(tree);
}

void ladderize(Tree& tree) {
  std::vector<size_t> count(tree.nodes.size(), 0);
  for (int node : postorder(tree)) {
    TreeNode& n = tree.nodes[at(node)];
    if (n.children.empty()) {
      count[at(node)] = 1;
      continue;
    }
    std::stable_sort(n.children.begin(), n.children.end(),
                     [&](int a, int b) { return count[at(a)] < count[at(b)]; });
    for (int child : n.children) count[at(node)] += count[at(child)];
  }
}

}  // namespace panrbh
