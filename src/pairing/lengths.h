// The protein length table: residue counts of every protein of every strain file, which the
// best-hit filter divides alignment lengths by.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

namespace panrbh {

struct RunContext;

// Adds the residue counts of one open strain file (read through fd) to lenmaps. Lines before the
// first header are credited to the empty protein ID.
void count_lengths(int fd, std::unordered_map<std::string, int64_t>& lenmaps);

// Fills ctx.lenmaps from every entry of ctx.files, in order. A strain file that cannot be opened
// is reported ("openfastafileErr: ...") and ends the stage at once: returns false, and the run
// ends early.
bool length_stage(RunContext& ctx);

}  // namespace panrbh
