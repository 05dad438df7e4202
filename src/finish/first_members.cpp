#include "finish/first_members.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "core/fasta.h"
#include "core/layout.h"

namespace panrbh {

std::string_view header_description(std::string_view header) {
  std::string_view id = protein_id(header);
  size_t start = 1 + id.size() + 1;  // the first byte, the ID and the blank that ends it
  return start < header.size() ? header.substr(start) : std::string_view{};
}

std::vector<platform::Status> fill_first_members(PanTable& table,
                                                 const std::vector<std::string>& fasta_paths) {
  // Per strain, the rows whose first member it holds, by that member's ID (rows of one ID in
  // table order).
  std::vector<std::vector<size_t>> wanted(table.strains.size());
  for (size_t g = 0; g < table.size(); ++g) {
    PanRow row = table.row(g);
    if (row.members() > 0) wanted[row.strain(0)].push_back(g);
  }
  auto id_of = [&](size_t g) { return table.row(g).id(0); };
  std::vector<platform::Status> failures;
  for (size_t s = 0; s < wanted.size() && s < fasta_paths.size(); ++s) {
    std::vector<size_t>& rows = wanted[s];
    if (rows.empty()) continue;
    std::stable_sort(rows.begin(), rows.end(),
                     [&](size_t a, size_t b) { return id_of(a) < id_of(b); });
    // The rows of an ID; the first record of the ID names them, a later one nothing.
    std::vector<uint8_t> named(rows.size(), 0);
    size_t left = 0;
    for (size_t i = 0; i < rows.size(); ++i) left += i == 0 || id_of(rows[i]) != id_of(rows[i - 1]);
    auto rows_of = [&](std::string_view id) {
      auto first = std::lower_bound(rows.begin(), rows.end(), id,
                                    [&](size_t g, std::string_view v) { return id_of(g) < v; });
      auto last = std::upper_bound(first, rows.end(), id,
                                   [&](std::string_view v, size_t g) { return v < id_of(g); });
      return std::make_pair(first, last);
    };
    platform::Status st = read_proteins(
        fasta_paths[s],
        [&](std::string_view id) {
          auto [first, last] = rows_of(id);
          return first != last && named[static_cast<size_t>(first - rows.begin())] == 0;
        },
        [&](std::string_view header, std::string_view sequence) {
          auto [first, last] = rows_of(protein_id(header));
          named[static_cast<size_t>(first - rows.begin())] = 1;
          table.set_record(*first, header_description(header), sequence);
          for (auto it = first + 1; it != last; ++it) table.copy_record(*it, *first);
          return --left > 0;
        });
    if (!st.ok()) failures.push_back(std::move(st));
  }
  return failures;
}

}  // namespace panrbh
