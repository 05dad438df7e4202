// Reading a pairing file of the grouping stage: one pass that yields the file's pair lines as
// interned IDs and the text the file holds once the grouping has withdrawn its reference proteins.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/protein_ids.h"
#include "platform/status.h"

namespace panrbh {

// The first pair line of one reference protein in one pairing file.
struct PairLine {
  uint32_t ref;      // reference protein (first field)
  uint32_t strain;   // partner strain index
  uint32_t partner;  // partner protein (second field)
  uint32_t line;     // read number in the file, 1 being the header line
};

// How a pairing file is taken:
// - The first line is the header. It is never taken as a pair line and never withdrawn; it stays
//   the file's first line, trimmed (a header that is empty after trimming is dropped).
// - Every later line that is not empty after trimming is a pair line when it holds a tab: its first
//   field is the reference protein, its second the partner protein, and further fields are not
//   used. A line without a tab pairs nothing.
// - A reference protein named on several pair lines of one file is paired by the first of them.
// - Every reference protein paired by a file is grouped (in the combination of all partners that
//   pair it), so every line whose first field is a reference protein that the file pairs leaves
//   the file; what remains is the header and those lines without a tab that name no such protein,
//   each trimmed and ended by one LF.
class PairingScanner {
 public:
  explicit PairingScanner(IdTable& ids) : ids_(ids) {}

  // Reads the file at path, the pairing file of some reference strain with partner strain
  // `strain`. Appends its pair lines to pairs in file order and puts the file's final text into
  // final_content. Returns the failure to open the file (nothing is added then).
  platform::Status scan(const std::string& path, uint32_t strain, std::vector<PairLine>& pairs,
                        std::string& final_content);
  // The same for a pairing file that read hands over in pieces (as the line reader reads a
  // file), returning the failure to find it.
  using OnPiece = std::function<void(std::string_view)>;
  platform::Status scan(const std::function<platform::Status(const OnPiece&)>& read,
                        uint32_t strain, std::vector<PairLine>& pairs, std::string& final_content);

 private:
  IdTable& ids_;
  std::vector<uint32_t> paired_in_;  // id -> number of the last file that paired it
  uint32_t file_number_ = 0;
};

}  // namespace panrbh
