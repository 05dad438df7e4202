/*
 * Writes the first member of each table row as a FASTA record, building records in one reused
 * string before handing them to the output.
 */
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

void reference_fasta(const PanTable& table, TextOut& out) {
  std::string record;
  for (PanRow row : table.rows()) {
    // A row without members has no first ID to read, so it is skipped before id(0) is called.
    if (row.members() == 0) continue;
    record.clear();
    append_reference_record(record, row.label(), row.id(0), row.annotation(), row.sequence());
    out.append(record);
  }
}

std::string reference_fasta(const PanTable& table) {
  StringOut out;
  reference_fasta(table, out);
  return std::move(out.text);
}

}  // namespace panrbh
