#include "grouping/group_rows.h"

#include <algorithm>
#include <numeric>
#include <string_view>

#include "core/pg_table.h"

namespace panrbh {

void GroupRows::add_reference_strain(uint32_t r, const std::vector<PairLine>& pairs) {
  // Gather each reference protein's pair lines, proteins in order of first sight; the lines of
  // one protein keep their order, which is ascending partner strain.
  std::vector<uint32_t> refs;
  std::vector<uint32_t> first_line;
  std::vector<uint64_t> counts;
  for (const PairLine& pl : pairs) {
    if (pl.ref >= owner_.size()) {
      owner_.resize(pl.ref + 1 + owner_.size() / 2, 0);
      slot_.resize(owner_.size(), 0);
    }
    if (owner_[pl.ref] != r + 1) {
      owner_[pl.ref] = r + 1;
      slot_[pl.ref] = static_cast<uint32_t>(refs.size());
      refs.push_back(pl.ref);
      first_line.push_back(pl.line);
      counts.push_back(0);
    }
    ++counts[slot_[pl.ref]];
  }
  const uint64_t base = strains_.size();
  std::vector<uint64_t> cursor(refs.size());
  std::exclusive_scan(counts.begin(), counts.end(), cursor.begin(), base);
  for (size_t i = 0; i < refs.size(); ++i) {
    rows_.push_back(
        Row{r, refs[i], first_line[i], static_cast<uint32_t>(counts[i] + 1), cursor[i]});
  }
  strains_.resize(base + pairs.size());
  proteins_.resize(base + pairs.size());
  for (const PairLine& pl : pairs) {
    uint64_t at = cursor[slot_[pl.ref]]++;
    strains_[at] = pl.strain;
    proteins_[at] = pl.partner;
  }
}

void GroupRows::mark_grouped(std::vector<uint8_t>& grouped) const {
  for (const Row& row : rows_) grouped[row.ref] = 1;
  for (uint32_t id : proteins_) grouped[id] = 1;
}

bool GroupRows::before(const Row& a, const Row& b) const {
  if (a.size != b.size) return a.size > b.size;
  if (a.strain != b.strain) return a.strain < b.strain;
  const uint32_t* pa = strains_.data() + a.first;
  const uint32_t* pb = strains_.data() + b.first;
  auto [ma, mb] = std::mismatch(pa, pa + (a.size - 1), pb);
  if (ma != pa + (a.size - 1)) return *ma < *mb;
  return a.line < b.line;
}

void GroupRows::write(BufferedWriter& table, const IdTable& ids, size_t columns) const {
  std::vector<uint32_t> order(rows_.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(),
            [this](uint32_t a, uint32_t b) { return before(rows_[a], rows_[b]); });

  std::vector<std::string_view> cells(columns, "-");
  // UID: the running number of the rows of the current size.
  int64_t UID = 0;
  uint32_t size = 0;
  uint32_t strain = 0;
  for (uint32_t index : order) {
    const Row& row = rows_[index];
    if (row.size != size) {
      table.flush();
      UID = 0;
      size = row.size;
    } else if (row.strain != strain) {
      table.flush();
    }
    strain = row.strain;
    ++UID;
    cells[row.strain] = ids.text(row.ref);
    for (uint64_t k = row.first; k < row.first + row.size - 1; ++k) {
      cells[strains_[k]] = ids.text(proteins_[k]);
    }
    writePGrow(table, row.size, UID, cells);
    cells[row.strain] = "-";
    for (uint64_t k = row.first; k < row.first + row.size - 1; ++k) cells[strains_[k]] = "-";
  }
  table.flush();
}

}  // namespace panrbh
