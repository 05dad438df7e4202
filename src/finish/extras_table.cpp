#include "finish/extras_table.h"

#include <string_view>
#include <unordered_map>

#include "platform/file.h"
#include "platform/fs.h"
#include "run/layout.h"
#include "run/line_reader.h"

namespace panrbh {

namespace {

// The fields of a line whose every field is followed by a tab; text after the last tab counts
// as one more field.
std::vector<std::string_view> tab_fields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  while (start < line.size()) {
    size_t tab = line.find('\t', start);
    if (tab == std::string_view::npos) {
      fields.push_back(line.substr(start));
      break;
    }
    fields.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
  return fields;
}

}  // namespace

int64_t PanRow::isolates() const {
  int64_t n = 0;
  for (const std::string& id : ids) n += id.empty() ? 0 : 1;
  return n;
}

std::string read_pan_table(const std::string& path, PanTable& table) {
  table = PanTable{};
  platform::InputFile file;
  if (int err = file.open(path); err != 0) return platform::describe("open", path, err);
  LineReader reader(file.fd());
  std::string piece;
  bool first = true;
  bool end = false;
  while (!end) {
    end = reader.next(piece);
    std::string_view line = seqTrim(piece);
    if (first) {
      first = false;
      std::vector<std::string_view> fields = tab_fields(line);
      for (size_t i = 1; i < fields.size(); ++i) table.strains.emplace_back(fields[i]);
      continue;
    }
    if (line.empty()) continue;
    std::vector<std::string_view> fields = tab_fields(line);
    PanRow row;
    row.label = std::string(fields[0]);
    row.ids.resize(table.strains.size());
    for (size_t i = 1; i < fields.size() && i <= table.strains.size(); ++i) {
      if (fields[i] != "-") row.ids[i - 1] = std::string(fields[i]);
    }
    table.rows.push_back(std::move(row));
  }
  return {};
}

std::string_view header_description(std::string_view header) {
  std::string_view id = protein_id(header);
  size_t start = 1 + id.size() + 1;  // the first byte, the ID and the blank that ends it
  return start < header.size() ? header.substr(start) : std::string_view{};
}

std::vector<std::string> fill_annotations(PanTable& table,
                                          const std::vector<std::string>& fasta_paths) {
  // Per strain, the IDs whose description is wanted, each pointing at its row.
  std::vector<std::unordered_map<std::string, std::vector<PanRow*>>> wanted(table.strains.size());
  for (PanRow& row : table.rows) {
    for (size_t s = 0; s < row.ids.size(); ++s) {
      if (row.present(s)) {
        wanted[s][row.ids[s]].push_back(&row);
        break;
      }
    }
  }
  std::vector<std::string> failures;
  for (size_t s = 0; s < wanted.size() && s < fasta_paths.size(); ++s) {
    if (wanted[s].empty()) continue;
    platform::InputFile file;
    if (int err = file.open(fasta_paths[s]); err != 0) {
      failures.push_back(platform::describe("open", fasta_paths[s], err));
      continue;
    }
    LineReader reader(file.fd());
    std::string piece;
    bool end = false;
    while (!end && !wanted[s].empty()) {
      end = reader.next(piece);
      std::string_view line = seqTrim(piece);
      if (!is_header_line(line)) continue;
      auto it = wanted[s].find(std::string(protein_id(line)));
      if (it == wanted[s].end()) continue;
      for (PanRow* row : it->second) row->annotation = std::string(header_description(line));
      wanted[s].erase(it);  // the first header line of an ID names it
    }
  }
  return failures;
}

}  // namespace panrbh
