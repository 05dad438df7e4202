// The grouping stage: the gene-group rows of every combination of strains, from the largest
// combination down to pairs, the final content of every pairing file, then the singleton rows.
#pragma once

#include <cstddef>

namespace panrbh {

class BufferedWriter;
class Console;
class PairStore;
class StepCounter;
struct RunPlan;

// Reads every pairing file filter2/<Si>_<Sj>.out (i < j) once, writes the gene-group rows to
// PGfile, replaces every pairing file that exists with its final content (write, then rename over
// the old file), and appends the singleton rows. A pairing file that cannot be opened is reported
// once and pairs nothing.
//
// A row's cells are placed by strain index: the pairing file of strains r and p fills columns r
// and p, whatever names its header line holds (see pairing_scan.h for how its lines are taken).
// Rows reach the table in blocks of whole rows: at least once per reference strain within each
// size, and whenever a block reaches 1 MiB. steps, when given, counts the pairing files read, for
// progress.
// With a packed store, the pairing files are read from the packs, and each reference strain's
// pack is replaced once, with the final content of its pairing files, after its own are read.
//
// The gene-group rows are spilled to .panrbh/grouping.rows, one reference strain at a time, and
// read back from there in table order (grouping/group_rows.h); read_block, when not 0, is how
// much is read back at a time. The file is removed when the stage ends. A failure to write or
// read it back is reported as a failed write of PGfile, whose rows then stop there.
void grouping_stage(const RunPlan& plan, BufferedWriter& PGfile, Console& console,
                    StepCounter* steps = nullptr, PairStore* store = nullptr,
                    size_t read_block = 0);

}  // namespace panrbh
