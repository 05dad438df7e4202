// The singleton rows: a row of count 1 for every protein of every strain file that stands in no
// gene group.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/protein_ids.h"

namespace panrbh {

class BufferedWriter;
class Console;
struct RunPlan;

// seqdeletemaps: the proteins placed in a gene group, looked up by exact text.
class GroupedProteins {
 public:
  // ids: every protein the grouping met; grouped[id] set for those placed in a group.
  GroupedProteins(const IdTable& ids, std::vector<uint8_t> grouped)
      : ids_(ids), grouped_(std::move(grouped)) {}
  bool contains(std::string_view id) const {
    uint32_t n = ids_.find(id);
    return n != IdTable::kNone && grouped_[n] != 0;
  }

 private:
  const IdTable& ids_;
  std::vector<uint8_t> grouped_;
};

// Appends the singleton rows of strain `index` to PGfile: one per header line of its strain file
// whose protein ID is not in seqdeletemaps, in file order, numbered by UID, which it advances. A
// file that cannot be opened is reported and adds no row.
void deletepro2(const RunPlan& plan, size_t index, const GroupedProteins& seqdeletemaps,
                BufferedWriter& PGfile, int64_t& UID, Console& console);

// Runs deletepro2 for every strain file in order, numbering from 1.
void singleton_rows(const RunPlan& plan, const GroupedProteins& seqdeletemaps,
                    BufferedWriter& PGfile, Console& console);

}  // namespace panrbh
