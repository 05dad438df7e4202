#include "finish/reference_fasta.h"

#include "core/fasta.h"

namespace panrbh {

void append_reference_record(std::string& out, std::string_view label, std::string_view protein_id,
                             std::string_view description, std::string_view sequence) {
  out.append(">").append(label).append(" ").append(protein_id);
  if (!description.empty()) out.append(" ").append(description);
  out.push_back('\n');
  append_wrapped(out, sequence);
}

std::string reference_fasta(const PanTable& table) {
  std::string out;
  for (const PanRow& row : table.rows) {
    for (size_t s = 0; s < row.ids.size(); ++s) {
      if (!row.present(s)) continue;
      append_reference_record(out, row.label, row.ids[s], row.annotation, row.sequence);
      break;
    }
  }
  return out;
}

}  // namespace panrbh
