#include "finish/extras_matrix.h"

#include <cstdio>
#include <string>

namespace panrbh {

namespace {

constexpr const char* kFixedColumns[] = {"Gene",
                                         "Non-unique Gene name",
                                         "Annotation",
                                         "No. isolates",
                                         "No. sequences",
                                         "Avg sequences per isolate",
                                         "Genome Fragment",
                                         "Order within Fragment",
                                         "Accessory Fragment",
                                         "Accessory Order with Fragment",
                                         "QC",
                                         "Min group size nuc",
                                         "Max group size nuc",
                                         "Avg group size nuc"};

void append_field(std::string& line, std::string_view text) {
  if (!line.empty()) line.push_back(',');
  line += csv_field(text);
}

}  // namespace

std::string csv_field(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

std::string average_text(int64_t sequences, int64_t isolates) {
  if (isolates <= 0) return {};
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f",
                static_cast<double>(sequences) / static_cast<double>(isolates));
  std::string text = buf;
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text;
}

std::string presence_absence_csv(const PanTable& table) {
  std::string out;
  std::string line;
  for (const char* column : kFixedColumns) append_field(line, column);
  for (const std::string& strain : table.strains) append_field(line, strain);
  out += line;
  out.push_back('\n');
  for (const PanRow& row : table.rows) {
    line.clear();
    // One protein per strain and group, so the group has as many sequences as isolates.
    int64_t isolates = row.isolates();
    int64_t sequences = isolates;
    append_field(line, row.label);
    append_field(line, "");
    append_field(line, row.annotation);
    append_field(line, std::to_string(isolates));
    append_field(line, std::to_string(sequences));
    append_field(line, average_text(sequences, isolates));
    for (int i = 0; i < 8; ++i) append_field(line, "");
    for (const std::string& id : row.ids) append_field(line, id);
    out += line;
    out.push_back('\n');
  }
  return out;
}

std::string presence_absence_rtab(const PanTable& table) {
  std::string out = "Gene";
  for (const std::string& strain : table.strains) {
    out.push_back('\t');
    out += strain;
  }
  out.push_back('\n');
  for (const PanRow& row : table.rows) {
    out += row.label;
    for (const std::string& id : row.ids) out += id.empty() ? "\t0" : "\t1";
    out.push_back('\n');
  }
  return out;
}

}  // namespace panrbh
