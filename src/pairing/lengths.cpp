/*
 * Sums the trimmed lengths of sequence lines per protein ID, with one counter carried through the
 * plan's files in turn into one shared table.
 */
#include "pairing/lengths.h"

#include <string>

#include "core/console.h"
#include "core/layout.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/run_plan.h"

namespace panrbh {

void LengthCounter::credit() {
  if (has_pending_) {
    // Adding, not assigning, gives a repeated ID the sum: 120 and then 80 residues make 200.
    auto [value, added] = lenmaps_.insert(seqname_, 0);
    *value += pending_;
  }
  pending_ = 0;
  has_pending_ = false;
}

void LengthCounter::piece(std::string_view piece) {
  std::string_view line = seqTrim(piece);
  if (is_header_line(line)) {
    // Must come before the ID changes, or the pending residues would go to the next protein.
    credit();
    seqname_.assign(protein_id(line));
  } else if (!line.empty()) {
    pending_ += static_cast<int64_t>(line.size());
    has_pending_ = true;
  }
}

void LengthCounter::finish() {
  credit();
  // Otherwise the next file's lines before its first header would count towards this file's last
  // protein.
  seqname_.clear();
}

std::optional<LengthTable> length_stage(const RunPlan& plan, Console& console) {
  LengthTable lenmaps;
  LengthCounter counter(lenmaps);
  for (const std::string& faaname : plan.fasta_paths) {
    platform::Status st =
        read_pieces(faaname, [&](std::string_view piece) { counter.piece(piece); });
    if (!st.ok()) {
      console.fail(kTagOpenFasta, st);
      return std::nullopt;
    }
    counter.finish();
  }
  return lenmaps;
}

}  // namespace panrbh
