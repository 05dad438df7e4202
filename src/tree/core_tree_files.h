// The two outside programs of the core-genome tree, as they are started, and the tree files made
// from the tree program's answer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/executor.h"
#include "core/run_plan.h"
#include "platform/status.h"
#include "tree/tree_svg.h"

namespace panrbh {

// The aligner on one group written by alignment_input, its alignment to go to `output` (which
// the executor points at a temporary name), one thread (the job pool runs the groups side by
// side), its temporary files in tmp_dir (TMPDIR):
// - Kalign: protein, written with -o (its standard output holds a banner and its log);
// - MAFFT: protein (never guessed as nucleotides), any letter accepted, its own choice of method
//   for the size, no progress; the alignment comes on standard output.
ToolJob aligner_job(Aligner aligner, const std::string& program, const std::string& input,
                    const std::string& output, const std::string& tmp_dir);

// FastTree on the concatenated alignment (protein, its default model), without progress lines,
// the tree written to `output` (which the executor points at a temporary name: a failed run can
// leave its output empty).
ToolJob tree_program_job(const std::string& fasttree, const std::string& input,
                         const std::string& output);

struct CoreTreeFiles {
  std::string newick;  // the tree as the program gave it, under the strain names
  std::string svg;     // the picture: midpoint-rooted, smaller clades first
};

// Reads the tree program's Newick over s0 .. s<n-1> (n = strains.size()) and makes both files,
// every branch length multiplied by length_scale (the tree program saw only some of the columns,
// and the lengths are to be per column of the whole alignment). A failure says what is wrong
// with the tree.
platform::Result<CoreTreeFiles> core_tree_files(std::string_view tree_text,
                                                const std::vector<std::string>& strains,
                                                const TreePictureText& picture,
                                                double length_scale = 1);

}  // namespace panrbh
