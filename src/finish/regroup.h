// The finishing stage: the regrouped table PG_<identity>_<coverage>.txt, read back from the closed
// pan-genome table. Rows keep their order; a row is dropped when one of its proteins already stands
// in a written row whose label has another strain count; each written row is labelled with its
// number of filled cells and numbered afresh per count.
#pragma once

namespace panrbh {

class Console;
struct RunPlan;

// Reads the closed pan-genome table back and writes the regrouped table. A regrouped table that
// cannot be created or written is reported.
void regroupPG(const RunPlan& plan, Console& console);

}  // namespace panrbh
