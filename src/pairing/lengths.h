// The protein length table: residue counts of every protein of every strain file, which the
// best-hit filter divides alignment lengths by.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/flat_index.h"

namespace panrbh {

class Console;
struct RunPlan;

// lenmaps: protein ID to residue count.
using LengthTable = FlatStringMap<int64_t>;

// Counts the residues of a strain file whose pieces are handed over one after another; lines
// before the first header are credited to the empty protein ID. An ID that never had a sequence
// line gets no entry.
class LengthCounter {
 public:
  explicit LengthCounter(LengthTable& lenmaps) : lenmaps_(lenmaps) {}
  void piece(std::string_view piece);
  // Credits the file's last protein; the counter may then take another file.
  void finish();

 private:
  void credit();

  LengthTable& lenmaps_;
  std::string seqname_;  // the current ID, empty until the file's first header line
  // Residues of the current ID are summed here and credited to the table once, when the ID
  // changes or the file ends: one lookup per protein instead of one per sequence line.
  int64_t pending_ = 0;
  bool has_pending_ = false;
};

// The length table of every strain file of the plan, in order. A strain file that cannot be
// opened is reported ("openfastafileErr: ...") and ends the stage at once: nothing is returned,
// and the run ends early.
std::optional<LengthTable> length_stage(const RunPlan& plan, Console& console);

}  // namespace panrbh
