/*
 * Rereads each strain file and writes a row for every header whose protein is in no group, with
 * one counter running through all strains.
 */
#include "grouping/singletons.h"

#include <string>

#include "core/console.h"
#include "core/layout.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/pg_table.h"
#include "core/run_plan.h"

namespace panrbh {

void deletepro2(const RunPlan& plan, size_t index, const GroupedProteins& seqdeletemaps,
                BufferedWriter& PGfile, int64_t& UID, Console& console) {
  // Only the cell at index ever changes, so one vector serves all rows and the other columns keep
  // their dash.
  std::vector<std::string_view> cells(plan.strain_count(), "-");
  platform::Status opened = read_pieces(plan.fasta_paths[index], [&](std::string_view piece) {
    std::string_view line = seqTrim(piece);
    if (line.empty() || !is_header_line(line)) return;
    std::string_view id = protein_id(line);
    if (seqdeletemaps.contains(id)) return;
    ++UID;
    cells[index] = id;
    writePGrow(PGfile, 1, UID, cells);
  });
  if (!opened.ok()) console.fail(kTagOpenSeqfile, opened);
  PGfile.flush();
}

void singleton_rows(const RunPlan& plan, const GroupedProteins& seqdeletemaps,
                    BufferedWriter& PGfile, Console& console) {
  // Shared by all strains: if the first leaves 3 singletons, the second starts at 1CG0004.
  int64_t UID = 0;
  for (size_t i = 0; i < plan.strain_count(); ++i) {
    deletepro2(plan, i, seqdeletemaps, PGfile, UID, console);
  }
}

}  // namespace panrbh
