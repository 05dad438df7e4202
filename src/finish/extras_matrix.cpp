/*
 * Renders the presence/absence table as two text matrices, a quoted CSV that names each member and
 * a tab-separated grid of ones and zeros. Both writers build a line at a time in a reused string
 * and hand it to a TextOut; the overloads that return a string run the same writer into a
 * StringOut. Both walk a row's members alongside the strain columns with one cursor, so they rely
 * on members standing in ascending strain order.
 */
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

// csv_field(text) after a comma (none at the start of the line), in place.
void append_field(std::string& line, std::string_view text) {
  // An empty line marks the first field. This holds because even an empty text adds its two
  // quotes, so the line is never empty afterwards.
  if (!line.empty()) line.push_back(',');
  line.push_back('"');
  for (char c : text) {
    if (c == '"') line.push_back('"');
    line.push_back(c);
  }
  line.push_back('"');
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
  // The two decimals guarantee a point, so trimming zeros cannot eat into the whole part: 3/2 goes
  // from "1.50" to "1.5", and 10/1 from "10.00" over "10." to "10".
  std::string text = buf;
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text;
}

void presence_absence_csv(const PanTable& table, TextOut& out) {
  std::string line;
  for (const char* column : kFixedColumns) append_field(line, column);
  for (const std::string& strain : table.strains) append_field(line, strain);
  line.push_back('\n');
  out.append(line);
  for (PanRow row : table.rows()) {
    line.clear();
    // One protein per strain and group, so the group has as many sequences as isolates.
    int64_t isolates = row.isolates();
    int64_t sequences = isolates;
    append_field(line, row.label());
    append_field(line, "");
    append_field(line, row.annotation());
    append_field(line, std::to_string(isolates));
    append_field(line, std::to_string(sequences));
    append_field(line, average_text(sequences, isolates));
    // The last eight fixed columns, from "Genome Fragment" on, stay empty. With the six fields
    // above they make up the fourteen headers; a different number would shift the strain cells
    // away from their names.
    for (int i = 0; i < 8; ++i) append_field(line, "");
    size_t k = 0;
    for (size_t s = 0; s < table.strains.size(); ++s) {
      // k is the next member not yet written and moves on only when its strain's column is
      // reached. Members in strains 0 and 2 of three give an ID, an empty field and an ID.
      const bool member = k < row.members() && row.strain(k) == s;
      append_field(line, member ? row.id(k++) : std::string_view{});
    }
    line.push_back('\n');
    out.append(line);
  }
}

std::string presence_absence_csv(const PanTable& table) {
  StringOut out;
  presence_absence_csv(table, out);
  // The text is a member of a local object, which a plain return would copy; the move avoids that.
  return std::move(out.text);
}

void presence_absence_rtab(const PanTable& table, TextOut& out) {
  std::string line = "Gene";
  for (const std::string& strain : table.strains) {
    line.push_back('\t');
    line += strain;
  }
  line.push_back('\n');
  out.append(line);
  for (PanRow row : table.rows()) {
    line.assign(row.label());
    size_t k = 0;
    for (size_t s = 0; s < table.strains.size(); ++s) {
      const bool member = k < row.members() && row.strain(k) == s;
      k += member ? 1 : 0;
      line += member ? "\t1" : "\t0";
    }
    line.push_back('\n');
    out.append(line);
  }
}

std::string presence_absence_rtab(const PanTable& table) {
  StringOut out;
  presence_absence_rtab(table, out);
  return std::move(out.text);
}

}  // namespace panrbh
