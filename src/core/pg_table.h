// The pan-genome table's text layout and its writers. Every field, the last one included, is
// followed by a tab; every line ends with a single LF. Rows are gathered in the table's writer,
// which hands them to the file in blocks of whole rows at the points its caller flushes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/writer.h"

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

}  // namespace panrbh
