// The gene groups of the whole run, in table order.
//
// Fix a reference strain r and one of its proteins y. Let P(y) be the partner strains p > r whose
// pairing file with r pairs y. Grouping y only ever withdraws y itself from r's pairing files, so
// P(y) stays as read until y is grouped. Combinations are taken from the largest size down, and
// those of one size in lexicographic order, so the first combination with reference strain r whose
// pairing files all pair y is {r} + P(y): y forms exactly one group, there, with the partner
// proteins that those files pair it with, and then leaves every pairing file of r. The rows are
// therefore one per reference protein with a non-empty P(y), ordered by size (largest first), then
// by combination (lexicographic order of the ascending strain indices), then by the position of y
// in the pairing file of r with its first partner strain.
//
// A combination's first strain is its reference strain, so within one size the rows of strain r
// come before those of strain r + 1, and the rows of r depend on r's own pairing files alone. Each
// reference strain's rows are therefore made as soon as its pairing files are read, sorted by
// size, combination and position, and spilled to a scratch file as one segment; the table is then
// written size by size, taking for each reference strain in turn the rows of that size from the
// head of its segment. Memory holds one reference strain's pair lines and a read block per
// segment, however many rows the table has.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/protein_ids.h"
#include "grouping/pairing_scan.h"
#include "platform/file.h"
#include "platform/status.h"

namespace panrbh {

class BufferedWriter;

class GroupRows {
 public:
  // A segment is read this much at a time, or less when the strains are many.
  static constexpr size_t kReadBlock = size_t{64} << 10;

  // scratch: the file the rows are spilled to, removed when the object goes once start() has
  // made it. read_block, when not 0, is the bytes read at a time from a segment.
  explicit GroupRows(std::string scratch, size_t read_block = 0);
  ~GroupRows();
  GroupRows(const GroupRows&) = delete;
  GroupRows& operator=(const GroupRows&) = delete;

  // Makes the scratch file anew (created, or truncated), so that whatever an earlier run left
  // there is never read; its folder is made when missing. Returns the failure to, after which
  // nothing is spilled and write() writes nothing.
  platform::Status start();

  // pairs: the pair lines of every pairing file of reference strain r, the files in ascending
  // partner order; id_count: above every protein id they name. Strains must be added in
  // ascending order, after start(). Returns the failure to spill the rows (the first one only:
  // nothing more is spilled after it, and write() writes nothing).
  platform::Status add_reference_strain(uint32_t r, const std::vector<PairLine>& pairs,
                                        uint32_t id_count);

  // grouped[id] is set for every protein that stands in a row, for the ids below the largest
  // id_count given.
  std::vector<uint8_t> take_grouped() { return std::move(grouped_); }

  // Writes every row to table with `columns` cells, in table order, numbered from 1 within each
  // size. Rows reach the file in blocks, at least once per reference strain of each size. Returns
  // the failure to read the rows back (or the spill's), after which nothing more is written.
  platform::Status write(BufferedWriter& table, const IdTable& ids, size_t columns);

  uint64_t size() const { return rows_total_; }

 private:
  struct Row {
    uint32_t ref;    // reference protein
    uint32_t line;   // its position in the pairing file with its first partner strain
    uint32_t size;   // strains in the group
    uint64_t first;  // its partners: strains_[first .. first + size - 1), likewise proteins_
  };
  struct Segment {
    uint64_t begin = 0;
    uint64_t end = 0;
  };
  bool before(const Row& a, const Row& b) const;
  platform::Status spill(uint32_t r);
  platform::Status put(bool last);

  std::string scratch_;
  size_t read_block_;
  platform::OutputFile out_;
  bool made_ = false;  // the scratch file was created
  platform::Status failure_;
  // Encoded rows not yet in the file: pending_size_ of pending_room_ bytes.
  std::unique_ptr<char[]> pending_;
  size_t pending_size_ = 0;
  size_t pending_room_ = 0;
  uint64_t written_ = 0;
  std::vector<Segment> segments_;  // by reference strain
  uint64_t rows_total_ = 0;
  std::vector<uint8_t> grouped_;

  // The current reference strain's rows.
  std::vector<Row> rows_;
  std::vector<uint32_t> strains_;
  std::vector<uint32_t> proteins_;
  // Scratch, indexed by protein id: the strain (plus one) that last saw it, and its slot there.
  std::vector<uint32_t> owner_;
  std::vector<uint32_t> slot_;
};

}  // namespace panrbh
