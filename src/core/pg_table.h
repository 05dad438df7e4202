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

class PanTable;

// A row of a table read back: a view into its table, valid while the table lives and gains no
// row.
class PanRow {
 public:
  PanRow(const PanTable& table, size_t row) : table_(&table), row_(row) {}

  std::string_view label() const;
  // Its members, one per filled cell of a strain of the header, strain ascending: member k is
  // protein id(k) of strain strain(k).
  size_t members() const;
  size_t strain(size_t k) const;
  std::string_view id(size_t k) const;
  // Strains with a member.
  int64_t isolates() const { return static_cast<int64_t>(members()); }
  // The member of strain s, or empty when it has none.
  std::string_view id_of(size_t s) const;
  bool present(size_t s) const { return !id_of(s).empty(); }
  // The description of the first member's FASTA header line and its sequence as its strain file
  // holds it, lines joined; empty unless a reader of the strain files has set them.
  std::string_view annotation() const;
  std::string_view sequence() const;

 private:
  const PanTable* table_;
  size_t row_;
};

// A table held compactly: the labels and protein IDs in one text, and per row the members it has
// (a strain and a span of that text each), so that a row of many strains and few members costs
// what its members do.
class PanTable {
 public:
  std::vector<std::string> strains;

  // Appends a row; its members follow with add_member, strain ascending.
  void add_row(std::string_view label);
  // Adds a member to the last row: a strain later than its others, and a non-empty ID.
  void add_member(size_t strain, std::string_view id);
  // Appends a row from one cell per strain; an empty cell is no member.
  void add_row(std::string_view label, const std::vector<std::string>& ids);
  // Sets row g's annotation and sequence (see PanRow); copy_record gives row g those of row from.
  void set_record(size_t g, std::string_view annotation, std::string_view sequence);
  void copy_record(size_t g, size_t from);

  size_t size() const { return rows_.size(); }
  bool empty() const { return rows_.empty(); }
  PanRow row(size_t g) const { return PanRow(*this, g); }
  PanRow operator[](size_t g) const { return row(g); }

  // The rows in order: for (PanRow row : table.rows()).
  class RowIterator {
   public:
    RowIterator(const PanTable& table, size_t g) : table_(&table), g_(g) {}
    PanRow operator*() const { return PanRow(*table_, g_); }
    RowIterator& operator++() {
      ++g_;
      return *this;
    }
    bool operator!=(const RowIterator& other) const { return g_ != other.g_; }

   private:
    const PanTable* table_;
    size_t g_;
  };
  struct Rows {
    const PanTable* table;
    RowIterator begin() const { return RowIterator(*table, 0); }
    RowIterator end() const { return RowIterator(*table, table->size()); }
  };
  Rows rows() const { return Rows{this}; }

 private:
  friend class PanRow;
  struct Span {
    uint64_t at = 0;
    uint64_t size = 0;
  };
  struct Member {
    uint64_t at;  // in text_
    uint32_t size;
    uint32_t strain;
  };
  struct Row {
    Span label;  // in text_
    uint64_t first = 0;
    uint64_t count = 0;
    Span annotation;  // in records_
    Span sequence;
  };
  Span keep(std::string& where, std::string_view text);

  std::string text_;     // labels and IDs
  std::string records_;  // annotations and sequences
  std::vector<Member> members_;
  std::vector<Row> rows_;
};

// Reads a table into memory: the first line is the header, each later non-empty line a row; a
// row's cells beyond the header's strains are ignored, and so are "-" and empty cells.
platform::Status read_pan_table(const std::string& path, PanTable& table);

// Rows of a table per count part of their label, read line by line; the header (the first
// non-empty line) is not counted. A table that cannot be read gives an empty map.
std::map<std::string, int64_t> rows_per_count(const std::string& path);

}  // namespace panrbh
