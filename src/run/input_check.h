// The input check: every entry of the input folder is read once before anything is created, and
// the run is refused when its input would make the tables wrong (an entry that is no protein file
// or no text, a control byte in a header line, an empty or repeated protein ID, a strain name that
// is empty or would break a table line, one that the file system or BLAST+ reads otherwise, strain
// names that make a file name too long, two strains or two strain pairs that share a file name).
// The same pass takes each file's content digest, by which a resumed run tells a changed file.
#pragma once

#include <string>
#include <vector>

#include "platform/status.h"

namespace panrbh {

// Offenders listed by name in a refusal; the rest are only counted.
inline constexpr size_t kShownInputProblems = 8;

// What the check of a fine input found out on the way.
struct InputCheck {
  // The SHA-256 of each entry's content, in entry order.
  std::vector<std::string> digests;
  // Protein records of all entries, residues or none: each gets a row.
  size_t proteins = 0;
};

// Checks the entries (names as listed, in list order) of the input folder input_dir. A refused
// input fails with the offenders (file and line, or the two files) and what to do about them,
// several lines without a final line feed.
platform::Result<InputCheck> check_input(const std::string& input_dir,
                                         const std::vector<std::string>& entries);

}  // namespace panrbh
