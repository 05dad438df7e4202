#include "finish/extras.h"

#include <string>
#include <vector>

#include "core/console.h"
#include "core/messages.h"
#include "core/pg_table.h"
#include "core/run_plan.h"
#include "finish/extras_matrix.h"
#include "finish/extras_plots.h"
#include "finish/extras_stats.h"
#include "finish/first_members.h"
#include "finish/reference_fasta.h"
#include "platform/fs.h"

namespace panrbh {

namespace {

void put(Console& console, const std::string& dir, const char* name, const std::string& content,
         std::vector<std::string>& written) {
  platform::Status st = platform::replace_file(platform::join(dir, name), content);
  if (st.ok()) {
    written.emplace_back(name);
  } else {
    console.fail(kTagWriteExtras,
                 platform::Status(st.operation(), platform::join(".", name), st.code()));
  }
}

}  // namespace

std::vector<std::string> write_extras(const RunPlan& plan, Console& console) {
  std::vector<std::string> written;
  const std::string& table_path = plan.regrouped_table_staged;
  PanTable table;
  if (platform::Status st = read_pan_table(table_path, table); !st.ok()) {
    console.fail(kTagWriteExtras,
                 platform::Status(st.operation(), plan.regrouped_table_path, st.code()));
    return written;
  }
  for (const platform::Status& failure : fill_first_members(table, plan.fasta_paths)) {
    console.fail(kTagWriteExtras, failure);
  }

  const std::string& dir = plan.staging_dir;
  put(console, dir, kPresenceAbsenceCsv, presence_absence_csv(table), written);
  put(console, dir, kPresenceAbsenceRtab, presence_absence_rtab(table), written);
  put(console, dir, kSummaryStatistics, summary_text(summarize(table)), written);
  put(console, dir, kFrequencyPlot, frequency_svg(strain_count_frequency(table)), written);
  put(console, dir, kAccumulationPlot, accumulation_svg(accumulate(table)), written);
  put(console, dir, kReferenceFasta, reference_fasta(table), written);
  return written;
}

}  // namespace panrbh
