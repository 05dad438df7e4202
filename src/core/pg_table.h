// The pan-genome table's text layout: its writers, and its readers for those who take a table
// back (the regrouped table, the extra outputs, the core tree, the summary). Every field, the
// last one included, is followed by a tab; every line ends with a single LF. The first line is
// the header ("UID", then the strain names); each later line is a row: its label
// "<count>CG<number>", then one cell per strain, the protein ID or "-". Rows are gathered in the
// table's writer, which hands them to the file in blocks of whole rows at the points its caller
// flushes.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/writer.h"
#include "platform/status.h"

namespace panrbh {

// "<count>CG<number>", the number zero-padded to at least four digits: 3CG0007, 2CG12345.
std::string group_label(int64_t count, int64_t number);

// Writes the header line ("UID", then the strain names) and hands it to the file at once.
void writePGheader(BufferedWriter& file, const std::vector<std::string>& strain_names);

// Appends one row: the label, then every cell, each followed by a tab, and a line feed.
template <typename Cells>
void writePGrow(BufferedWriter& file, int64_t count, int64_t number, const Cells& cells) {
  file.append(group_label(count, number));
  file.append('\t');
  for (const auto& cell : cells) {
    file.append(std::string_view(cell));
    file.append('\t');
  }
  file.append_line({});
}

// The count part of a label as read: its text before the first "CG", or the whole label when it
// holds none ("3" of "3CG0007"). Count parts are compared as text.
std::string_view count_part(std::string_view label);

// A cell that names a protein: neither empty nor "-".
inline bool is_filled(std::string_view cell) {
  return !cell.empty() && cell != "-";
}

struct PanRow {
  std::string label;
  // One entry per strain of the header: the member's protein ID, or empty when the strain has
  // none ("-" or an empty cell in the table). Cells beyond the header's strains are ignored.
  std::vector<std::string> ids;
  // The description of the first member's FASTA header line and its sequence as its strain file
  // holds it, lines joined; empty unless a reader of the strain files has set them.
  std::string annotation;
  std::string sequence;

  // Strains with a member.
  int64_t isolates() const;
  bool present(size_t strain) const { return !ids[strain].empty(); }
};

struct PanTable {
  std::vector<std::string> strains;
  std::vector<PanRow> rows;
};

// Reads a table into memory: the first line is the header, each later non-empty line a row.
platform::Status read_pan_table(const std::string& path, PanTable& table);

// Rows of a table per count part of their label, read line by line; the header (the first
// non-empty line) is not counted. A table that cannot be read gives an empty map.
std::map<std::string, int64_t> rows_per_count(const std::string& path);

}  // namespace panrbh
