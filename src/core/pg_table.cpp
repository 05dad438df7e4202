#include "core/pg_table.h"

#include <cstdio>

#include "core/fields.h"
#include "core/line_reader.h"

namespace panrbh {

namespace {

// The fields of a line whose every field is followed by a tab: the empty text after the last tab
// is no field.
void tab_fields(std::string_view line, std::vector<std::string_view>& fields) {
  split_tabs(line, fields);
  if (!fields.empty() && fields.back().empty()) fields.pop_back();
}

}  // namespace

std::string group_label(int64_t count, int64_t number) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%lldCG%04lld", static_cast<long long>(count),
                static_cast<long long>(number));
  return buf;
}

void writePGheader(BufferedWriter& file, const std::vector<std::string>& strain_names) {
  file.append("UID\t");
  for (const std::string& name : strain_names) {
    file.append(name);
    file.append('\t');
  }
  file.append_line({});
  file.flush();
}

std::string_view count_part(std::string_view label) {
  return label.substr(0, label.find("CG"));
}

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
      if (is_filled(fields[i])) row.ids[i - 1] = std::string(fields[i]);
    }
    table.rows.push_back(std::move(row));
  });
}

std::map<std::string, int64_t> rows_per_count(const std::string& path) {
  std::map<std::string, int64_t> rows;
  bool first = true;
  static_cast<void>(read_pieces(path, [&](std::string_view piece) {
    std::string_view line = seqTrim(piece);
    if (line.empty()) return;
    if (first) {
      first = false;
      return;
    }
    std::string_view label;
    TabFields(line).next(label);
    ++rows[std::string(count_part(label))];
  }));
  return rows;
}

}  // namespace panrbh
