// pan_genome_reference.fa: one protein per row of the regrouped table, the sequence of the row's
// first member.
#pragma once

#include <string>
#include <string_view>

#include "core/pg_table.h"
#include "core/text_out.h"

namespace panrbh {

// Appends one record: ">" + label + " " + protein_id, then " " + description when the description
// is not empty (no trailing blank otherwise), then the sequence 60 residues a line.
void append_reference_record(std::string& out, std::string_view label, std::string_view protein_id,
                             std::string_view description, std::string_view sequence);

// The whole file: a record for every row that has a member, in row order, from the row's label,
// first member, annotation and sequence (fill_first_members); written to out a record at a time,
// or returned whole.
void reference_fasta(const PanTable& table, TextOut& out);
std::string reference_fasta(const PanTable& table);

}  // namespace panrbh
