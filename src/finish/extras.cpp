#include "finish/extras.h"

#include <string>
#include <vector>

#include "core/console.h"
#include "core/messages.h"
#include "core/run_plan.h"
#include "finish/extras_matrix.h"
#include "finish/extras_plots.h"
#include "finish/extras_stats.h"
#include "finish/extras_table.h"
#include "platform/fs.h"

namespace panrbh {

namespace {

void put(Console& console, const char* name, const std::string& content) {
  platform::Status st = platform::replace_file(platform::join(".", name), content);
  if (!st.ok()) console.fail(kTagWriteExtras, st);
}

}  // namespace

void write_extras(const RunPlan& plan, Console& console) {
  const std::string& table_path = plan.regrouped_table_path;
  // The finishing stage reports nothing when it cannot make the regrouped table; without one
  // there is nothing to derive, and nothing more to say.
  if (platform::entry_kind(table_path) == platform::EntryKind::Missing) return;
  PanTable table;
  if (platform::Status st = read_pan_table(table_path, table); !st.ok()) {
    console.fail(kTagWriteExtras, st);
    return;
  }
  for (const platform::Status& failure : fill_annotations(table, plan.fasta_paths)) {
    console.fail(kTagWriteExtras, failure);
  }

  put(console, kPresenceAbsenceCsv, presence_absence_csv(table));
  put(console, kPresenceAbsenceRtab, presence_absence_rtab(table));
  put(console, kSummaryStatistics, summary_text(summarize(table)));
  put(console, kFrequencyPlot, frequency_svg(strain_count_frequency(table)));
  put(console, kAccumulationPlot, accumulation_svg(accumulate(table)));
}

}  // namespace panrbh
