#include "finish/reference_fasta.h"

#include "finish/alignment.h"

namespace panrbh {

void append_reference_record(std::string& out, std::string_view label, std::string_view protein_id,
                             std::string_view description, std::string_view sequence) {
  out.append(">").append(label).append(" ").append(protein_id);
  if (!description.empty()) out.append(" ").append(description);
  out.push_back('\n');
  append_wrapped(out, sequence);
}

}  // namespace panrbh
