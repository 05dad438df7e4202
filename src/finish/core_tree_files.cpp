/*
 * Builds the argument vectors of the aligner and the tree program, and turns the latter's Newick
 * answer into a tree text and a picture.
 */
#include "finish/core_tree_files.h"

#include "finish/newick.h"
#include "finish/phylo_tree.h"

namespace panrbh {

std::vector<std::string> aligner_argv(const std::string& mafft, const std::string& input) {
  return {mafft, "--amino", "--anysymbol", "--auto", "--quiet", "--thread", "1", input};
}

std::vector<std::string> tree_program_argv(const std::string& fasttree, const std::string& input,
                                           const std::string& output) {
  // The output path must stay at index 4, the position kTreeOutArg gives the tree job.
  return {fasttree, "-quiet", "-nopr", "-out", output, input};
}

std::string core_tree_files(std::string_view tree_text, const std::vector<std::string>& strains,
                            const TreePictureText& picture, CoreTreeFiles& files) {
  files = {};
  Tree tree;
  if (std::string error = parse_newick(tree_text, tree); !error.empty()) return error;
  if (std::string error = rename_safe_leaves(tree, strains); !error.empty()) return error;
  // Written before the two calls below reshape the tree, so rooting and sorting affect the picture
  // alone.
  files.newick = write_newick(tree);
  midpoint_root(tree);
  ladderize(tree);
  files.svg = tree_svg(tree, picture);
  return {};
}

}  // namespace panrbh
