// Gene presence/absence matrices in the layouts that downstream pan-genome tools read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/pg_table.h"
#include "core/text_out.h"

namespace panrbh {

// One CSV field: always in double quotes, inner double quotes doubled.
std::string csv_field(std::string_view text);

// sequences / isolates with at most two decimals and no trailing zeros ("1", "1.5", "1.33");
// empty when isolates is 0.
std::string average_text(int64_t sequences, int64_t isolates);

// gene_presence_absence.csv: fourteen fixed columns, then one column per strain holding the
// member's protein ID or nothing. Every field quoted; lines end with LF. Written to out a line at
// a time, or returned whole.
void presence_absence_csv(const PanTable& table, TextOut& out);
std::string presence_absence_csv(const PanTable& table);

// gene_presence_absence.Rtab: tab-separated, header "Gene" then the strains, cells 1 or 0.
void presence_absence_rtab(const PanTable& table, TextOut& out);
std::string presence_absence_rtab(const PanTable& table);

}  // namespace panrbh
