/*
 * Formats the labels and header of a pan-genome table and reads such a table back into a compact
 * form. Reading goes line by line: a row is appended, then its members, with each text added to a
 * shared string and remembered as an offset and a size. A PanRow looks these offsets up on each
 * call, so a view it returned must not be used once that string has grown.
 */
#include "core/pg_table.h"

#include <algorithm>
#include <cstdio>

#include "core/fields.h"
#include "core/line_reader.h"

namespace panrbh {

namespace {

// The fields of a line whose every field is followed by a tab: the empty text after the last tab
// is no field.
void tab_fields(std::string_view line, std::vector<std::string_view>& fields) {
  split_tabs(line, fields);
  // One empty field at most is dropped: "x\ty\t" gives x and y, and so does "x\ty" without the
  // final tab.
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

std::string_view PanRow::label() const {
  const PanTable::Span& span = table_->rows_[row_].label;
  return std::string_view(table_->text_).substr(span.at, span.size);
}

size_t PanRow::members() const {
  return table_->rows_[row_].count;
}

size_t PanRow::strain(size_t k) const {
  return table_->members_[table_->rows_[row_].first + k].strain;
}

std::string_view PanRow::id(size_t k) const {
  const PanTable::Member& m = table_->members_[table_->rows_[row_].first + k];
  return std::string_view(table_->text_).substr(m.at, m.size);
}

std::string_view PanRow::id_of(size_t s) const {
  const PanTable::Row& row = table_->rows_[row_];
  auto first = table_->members_.begin() + static_cast<std::ptrdiff_t>(row.first);
  auto last = first + static_cast<std::ptrdiff_t>(row.count);
  // The binary search relies on the row's strains being ascending. With members of strains 0, 2
  // and 5, s = 3 stops at 5, which differs, and gives the empty view.
  auto it = std::lower_bound(
      first, last, s, [](const PanTable::Member& m, size_t strain) { return m.strain < strain; });
  if (it == last || it->strain != s) return {};
  return std::string_view(table_->text_).substr(it->at, it->size);
}

std::string_view PanRow::annotation() const {
  const PanTable::Span& span = table_->rows_[row_].annotation;
  return std::string_view(table_->records_).substr(span.at, span.size);
}

std::string_view PanRow::sequence() const {
  const PanTable::Span& span = table_->rows_[row_].sequence;
  return std::string_view(table_->records_).substr(span.at, span.size);
}

PanTable::Span PanTable::keep(std::string& where, std::string_view text) {
  Span span{where.size(), text.size()};
  where.append(text);
  return span;
}

void PanTable::add_row(std::string_view label) {
  Row row;
  row.label = keep(text_, label);
  // The row's members start where members_ ends now and lie in one run, which is why only the last
  // row can gain members.
  row.first = members_.size();
  rows_.push_back(row);
}

void PanTable::add_member(size_t strain, std::string_view id) {
  Span span = keep(text_, id);
  members_.push_back(
      Member{span.at, static_cast<uint32_t>(span.size), static_cast<uint32_t>(strain)});
  ++rows_.back().count;
}

void PanTable::add_row(std::string_view label, const std::vector<std::string>& ids) {
  add_row(label);
  for (size_t s = 0; s < ids.size(); ++s) {
    if (!ids[s].empty()) add_member(s, ids[s]);
  }
}

void PanTable::set_record(size_t g, std::string_view annotation, std::string_view sequence) {
  rows_[g].annotation = keep(records_, annotation);
  rows_[g].sequence = keep(records_, sequence);
}

void PanTable::copy_record(size_t g, size_t from) {
  // Both rows then share the same bytes of records_. A later set_record on either appends new text
  // and leaves the other as it was.
  rows_[g].annotation = rows_[from].annotation;
  rows_[g].sequence = rows_[from].sequence;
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
    table.add_row(fields[0]);
    // Field 0 is the label, so field i belongs to strain i - 1. Under the header UID, A, B the row
    // 1CG0002, -, p7 gives one member, p7 of strain 1. Going up through i keeps the strains
    // ascending, as id_of needs.
    for (size_t i = 1; i < fields.size() && i <= table.strains.size(); ++i) {
      if (is_filled(fields[i])) table.add_member(i - 1, fields[i]);
    }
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
    // 3CG0007 and 3CG0008 both add to "3". The keys sort as text, so "10" comes before "2".
    ++rows[std::string(count_part(label))];
  }));
  return rows;
}

}  // namespace panrbh
