// The finishing stage: the regrouped table PG_<identity>_<coverage>.txt, read back from the closed
// pan-genome table. Rows keep their order; a row is dropped when one of its proteins already stands
// in a written row whose label has another strain count; each written row is labelled with its
// number of filled cells and numbered afresh per count.
#pragma once

namespace panrbh {

class Console;
struct RunPlan;

// Reads the closed pan-genome table (its staged copy) back and writes the regrouped table (under
// its staged name). A regrouped table that cannot be created or written is reported; returns
// whether the regrouped table is whole.
bool regroupPG(const RunPlan& plan, Console& console);

}  // namespace panrbh
