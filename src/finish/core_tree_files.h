// The two outside programs of the core-genome tree, as they are started, and the tree files made
// from the tree program's answer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "finish/tree_svg.h"

namespace panrbh {

// MAFFT on one group written by alignment_input: protein (never guessed as nucleotides), any
// letter accepted (U, O, '*'), its own choice of method for the size, no progress, one thread
// (the job pool runs the groups side by side). The alignment comes on standard output.
std::vector<std::string> aligner_argv(const std::string& mafft, const std::string& input);

// FastTree on the concatenated alignment (protein, its default model), without progress lines,
// the tree written to `output`. A failed run can leave `output` empty: write to a temporary name.
std::vector<std::string> tree_program_argv(const std::string& fasttree, const std::string& input,
                                           const std::string& output);

struct CoreTreeFiles {
  std::string newick;  // the tree as the program gave it, under the strain names
  std::string svg;     // the picture: midpoint-rooted, smaller clades first
};

// Reads the tree program's Newick over s0 .. s<n-1> (n = strains.size()) and makes both files.
// Returns an empty text on success, else what is wrong with the tree.
std::string core_tree_files(std::string_view tree_text, const std::vector<std::string>& strains,
                            const TreePictureText& picture, CoreTreeFiles& files);

}  // namespace panrbh
