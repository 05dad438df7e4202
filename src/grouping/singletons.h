// The singleton rows: a row of count 1 for every protein of every strain file that stands in no
// gene group.
#pragma once

#include <cstddef>

namespace panrbh {

struct RunContext;

// Appends the singleton rows of strain file ctx.files[index] (strain index `index`) to ctx.PGfile:
// one per header line whose protein ID is not in ctx.seqdeletemaps, in file order, numbered by
// ctx.UID, which it advances. A file that cannot be opened is reported and adds no row.
void deletepro2(RunContext& ctx, size_t index);

// Sets ctx.UID to 0, then runs deletepro2 for every strain file in order.
void singleton_rows(RunContext& ctx);

}  // namespace panrbh
