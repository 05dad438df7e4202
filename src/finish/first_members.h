// The first member of each row of the regrouped table as its strain file holds it, for the extra
// outputs: the description of its FASTA header line and its sequence.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/pg_table.h"
#include "platform/status.h"

namespace panrbh {

// Sets each row's annotation and sequence from the FASTA file of its first member's strain,
// reading each file once: fasta_paths[i] belongs to strain i (missing entries leave those
// strains' rows unannotated). The description is the header line's text after the protein ID and
// the one space or tab that ends it; the first record of an ID names it. Returns one failure per
// file that could not be read.
std::vector<platform::Status> fill_first_members(PanTable& table,
                                                 const std::vector<std::string>& fasta_paths);

// The description part of a trimmed FASTA header line.
std::string_view header_description(std::string_view header);

}  // namespace panrbh
