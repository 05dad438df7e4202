// Newick text to and from a Tree.
//
// A label is written bare when it can be: a label holding a blank or other white space, a control
// character, one of ( ) [ ] ' : ; , (the characters Newick reserves), one of " \ = { } (which
// readers built on NEXUS tokenizers split on) or any byte outside ASCII (Unicode has blanks of its
// own that readers split on) is written in single quotes, with each quote inside doubled.
// Underscores are written bare, as tree programs write them; a reader that follows the old rule
// of reading a bare underscore as a blank must be told to keep them.
#pragma once

#include <string>
#include <string_view>

#include "platform/status.h"
#include "tree/phylo_tree.h"

namespace panrbh {

// The label as it stands in Newick text.
std::string newick_label(std::string_view label);

// The tree as one line of Newick text ending in ";\n". Branch lengths are written in plain decimal
// notation with the fewest digits that read back to the same number (a length read as
// "0.119853194" is written so again).
std::string write_newick(const Tree& tree);

// Reads one tree: nested parentheses, labels bare or quoted ('' inside quotes is a quote), labels
// after ")" (support values), ":" branch lengths, white space and [comments] between the parts,
// and the closing ";". Bare labels are taken as they stand (an underscore stays an underscore).
// A negative or zero branch length is read as it stands; one that is not finite (nan, inf) is
// refused. Fails with what is wrong and where ("a quoted label that is not closed at byte 12").
platform::Result<Tree> parse_newick(std::string_view text);

}  // namespace panrbh
