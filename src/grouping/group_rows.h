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
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/protein_ids.h"
#include "grouping/pairing_scan.h"

namespace panrbh {

class BufferedWriter;

class GroupRows {
 public:
  // pairs: the pair lines of every pairing file of reference strain r, the files in ascending
  // partner order. Strains must be added in ascending order.
  void add_reference_strain(uint32_t r, const std::vector<PairLine>& pairs);

  // Sets grouped[id] for every protein that stands in a row (grouped covers every id).
  void mark_grouped(std::vector<uint8_t>& grouped) const;

  // Writes every row to table with `columns` cells, in table order, numbered from 1 within each
  // size. Rows reach the file in blocks, at least once per reference strain of each size.
  void write(BufferedWriter& table, const IdTable& ids, size_t columns) const;

  size_t size() const { return rows_.size(); }

 private:
  struct Row {
    uint32_t strain;  // reference strain
    uint32_t ref;     // reference protein
    uint32_t line;    // its position in the pairing file with its first partner strain
    uint32_t size;    // strains in the group
    uint64_t first;   // its partners: strains_[first .. first + size - 1), likewise proteins_
  };
  bool before(const Row& a, const Row& b) const;

  std::vector<Row> rows_;
  std::vector<uint32_t> strains_;
  std::vector<uint32_t> proteins_;
  // Scratch, indexed by protein id: the strain (plus one) that last saw it, and its slot there.
  std::vector<uint32_t> owner_;
  std::vector<uint32_t> slot_;
};

}  // namespace panrbh
