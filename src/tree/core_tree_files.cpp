/*
 * Builds the command lines that start the aligner and the tree program, and turns the tree
 * program's Newick answer into the two texts of CoreTreeFiles. The two job functions only describe
 * a run; their caller sees to its start. Both texts come from one parsed tree that is changed in
 * place step by step, so the order of those steps decides what each text shows.
 */
#include "tree/core_tree_files.h"

#include "tree/newick.h"
#include "tree/phylo_tree.h"

namespace panrbh {

ToolJob aligner_job(Aligner aligner, const std::string& program, const std::string& input,
                    const std::string& output, const std::string& tmp_dir) {
  ToolJob job;
  if (aligner == Aligner::Kalign) {
    job.add({program, "-n", "1", "--type", "protein", "-i", input, "-o"}).add_output(output);
  } else {
    job.add({program, "--amino", "--anysymbol", "--auto", "--quiet", "--thread", "1", input});
    job.output_on_stdout = true;
  }
  job.env = {"TMPDIR=" + tmp_dir};
  job.retry_if_crashed = true;
  return job;
}

ToolJob tree_program_job(const std::string& fasttree, const std::string& input,
                         const std::string& output) {
  ToolJob job;
  job.add({fasttree, "-quiet", "-nopr", "-out"}).add_output(output).add({input});
  return job;
}

platform::Result<CoreTreeFiles> core_tree_files(std::string_view tree_text,
                                                const std::vector<std::string>& strains,
                                                const TreePictureText& picture,
                                                double length_scale) {
  platform::Result<Tree> tree = parse_newick(tree_text);
  if (!tree.ok()) return tree.status();
  if (platform::Status st = rename_safe_leaves(*tree, strains); !st.ok()) return st;
  if (length_scale != 1) {
    for (TreeNode& node : tree->nodes) node.length *= length_scale;
  }
  CoreTreeFiles files;
  // Taken before midpoint_root and ladderize, which change the tree in place: the Newick text
  // keeps the program's own root and order of children, and only the picture shows the new ones.
  files.newick = write_newick(*tree);
  midpoint_root(*tree);
  ladderize(*tree);
  files.svg = tree_svg(*tree, picture);
  return files;
}

}  // namespace panrbh
