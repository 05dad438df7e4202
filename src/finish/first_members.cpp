#include "finish/first_members.h"

#include <string_view>
#include <unordered_map>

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
  // Per strain, the IDs whose record is wanted, each pointing at its rows.
  std::vector<std::unordered_map<std::string, std::vector<PanRow*>>> wanted(table.strains.size());
  for (PanRow& row : table.rows) {
    for (size_t s = 0; s < row.ids.size(); ++s) {
      if (row.present(s)) {
        wanted[s][row.ids[s]].push_back(&row);
        break;
      }
    }
  }
  std::vector<platform::Status> failures;
  std::string key;
  for (size_t s = 0; s < wanted.size() && s < fasta_paths.size(); ++s) {
    auto& rows = wanted[s];
    if (rows.empty()) continue;
    platform::Status st = read_proteins(
        fasta_paths[s],
        [&](std::string_view id) {
          key.assign(id);
          return rows.count(key) > 0;
        },
        [&](std::string_view header, std::string_view sequence) {
          auto it = rows.find(key.assign(protein_id(header)));
          for (PanRow* row : it->second) {
            row->annotation = std::string(header_description(header));
            row->sequence = std::string(sequence);
          }
          rows.erase(it);  // a later record of the ID names nothing
          return !rows.empty();
        });
    if (!st.ok()) failures.push_back(std::move(st));
  }
  return failures;
}

}  // namespace panrbh
