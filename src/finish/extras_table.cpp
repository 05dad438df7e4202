#include "finish/extras_table.h"

#include <string_view>
#include <unordered_map>

#include "core/fields.h"
#include "core/layout.h"
#include "core/line_reader.h"
#include "finish/strain_proteins.h"

namespace panrbh {

namespace {

// The fields of a line whose every field is followed by a tab: the empty text after the last tab
// is no field.
void tab_fields(std::string_view line, std::vector<std::string_view>& fields) {
  split_tabs(line, fields);
  if (!fields.empty() && fields.back().empty()) fields.pop_back();
}

}  // namespace

int64_t PanRow::isolates() const {
  int64_t n = 0;
  for (const std::string& id : ids) n += id.empty() ? 0 : 1;
  return n;
}

platform::Status read_pan_table(const std::string& path, PanTable& table) {
  table = PanTable{};
  std::vector<std::string_view> fields;
  bool first = true;
  return read_pieces(path, [&](std::string_view piece) {
    std::string_view line = seqTrim(piece);
    if (first) {
      first = false;
      tab_fields(line, fields);
      for (size_t i = 1; i < fields.size(); ++i) table.strains.emplace_back(fields[i]);
      return;
    }
    if (line.empty()) return;
    tab_fields(line, fields);
    PanRow row;
    row.label = std::string(fields[0]);
    row.ids.resize(table.strains.size());
    for (size_t i = 1; i < fields.size() && i <= table.strains.size(); ++i) {
      if (fields[i] != "-") row.ids[i - 1] = std::string(fields[i]);
    }
    table.rows.push_back(std::move(row));
  });
}

std::string_view header_description(std::string_view header) {
  std::string_view id = protein_id(header);
  size_t start = 1 + id.size() + 1;  // the first byte, the ID and the blank that ends it
  return start < header.size() ? header.substr(start) : std::string_view{};
}

std::vector<platform::Status> fill_first_members(PanTable& table,
                                                 const std::vector<std::string>& fasta_paths) {
  // Per strain, the IDs whose record is wanted, each pointing at its rows.
  std::vector<std::unordered_map<std::string, std::vector<PanRow*>>> wanted(table.strains.size());
  for (PanRow& row : table.rows) {
    for (size_t s = 0; s < row.ids.size(); ++s) {
      if (row.present(s)) {
        wanted[s][row.ids[s]].push_back(&row);
        break;
      }
    }
  }
  std::vector<platform::Status> failures;
  std::string key;
  for (size_t s = 0; s < wanted.size() && s < fasta_paths.size(); ++s) {
    auto& rows = wanted[s];
    if (rows.empty()) continue;
    platform::Status st = read_proteins(
        fasta_paths[s],
        [&](std::string_view id) {
          key.assign(id);
          return rows.count(key) > 0;
        },
        [&](std::string_view header, std::string_view sequence) {
          auto it = rows.find(key.assign(protein_id(header)));
          for (PanRow* row : it->second) {
            row->annotation = std::string(header_description(header));
            row->sequence = std::string(sequence);
          }
          rows.erase(it);  // a later record of the ID names nothing
          return !rows.empty();
        });
    if (!st.ok()) failures.push_back(std::move(st));
  }
  return failures;
}

}  // namespace panrbh
