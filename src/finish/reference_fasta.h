// pan_genome_reference.fa: one protein per row of the regrouped table, the sequence of the row's
// first member.
#pragma once

#include <string>
#include <string_view>

namespace panrbh {

// Appends one record: ">" + label + " " + protein_id, then " " + description when the description
// is not empty (no trailing blank otherwise), then the sequence 60 residues a line.
void append_reference_record(std::string& out, std::string_view label, std::string_view protein_id,
                             std::string_view description, std::string_view sequence);

}  // namespace panrbh
