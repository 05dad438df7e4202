// The regrouped pan-genome table read back into memory for the extra outputs, with the FASTA
// description and the sequence of each group's first member.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/status.h"

namespace panrbh {

struct PanRow {
  std::string label;
  // One entry per strain of the header: the member's protein ID, or empty when the strain has
  // none ("-" or an empty cell in the table). Cells beyond the header's strains are ignored.
  std::vector<std::string> ids;
  // The description of the first member's FASTA header line; empty when unknown.
  std::string annotation;
  // The first member's sequence as its strain file holds it, lines joined; empty when unknown.
  std::string sequence;

  // Strains with a member.
  int64_t isolates() const;
  bool present(size_t strain) const { return !ids[strain].empty(); }
};

struct PanTable {
  std::vector<std::string> strains;
  std::vector<PanRow> rows;
};

// Reads a table in the pan-genome layout: the first line is the header ("UID", then the strain
// names), each later non-empty line a row; every field is followed by a tab.
platform::Status read_pan_table(const std::string& path, PanTable& table);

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
