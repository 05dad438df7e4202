// Protein FASTA of the outputs: the proteins of a strain file read back with their sequences, for
// the outputs that need them (the reference FASTA, the core-genome alignment), and sequences
// written in lines of a fixed width.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace panrbh {

// Reads the strain file at path as the length table does: a trimmed line holding '>' starts a
// protein, and the non-empty trimmed lines up to the next such line, joined, are its sequence
// (as they stand: blanks and a final '*' are kept). For each protein whose ID want(id) accepts,
// take(header, sequence) is called once its sequence is complete; take returns false to stop the
// reading there. Returns the failure to open the file.
platform::Status read_proteins(
    const std::string& path, const std::function<bool(std::string_view id)>& want,
    const std::function<bool(std::string_view header, std::string_view sequence)>& take);

// Appends sequence to out in lines of at most `width` characters, each ended by "\n"; nothing for
// an empty sequence.
void append_wrapped(std::string& out, std::string_view sequence, size_t width = 60);

}  // namespace panrbh
