/*
 * Loads the staged regrouped table once, fills in first members from the strain files, and derives
 * each extra output from that one table in memory. Every output goes through put, which reports
 * its own failure and adds the file name to the returned list on success, so one failed file does
 * not keep the later ones from being tried.
 */
#include "finish/extras.h"

#include <functional>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/messages.h"
#include "core/pg_table.h"
#include "core/run_plan.h"
#include "core/text_out.h"
#include "finish/extras_matrix.h"
#include "finish/extras_plots.h"
#include "finish/extras_stats.h"
#include "finish/first_members.h"
#include "finish/reference_fasta.h"
#include "platform/fs.h"

namespace panrbh {

namespace {

// Writes the file `name` of dir whole or not at all: write hands its text to the file piece by
// piece.
void put(Console& console, const std::string& dir, const char* name,
         const std::function<void(TextOut&)>& write, std::vector<std::string>& written) {
  // The status is known once finish has run, so the name is recorded after it and not after write.
  ReplacedFile out(platform::join(dir, name));
  write(out);
  platform::Status st = out.finish();
  if (st.ok()) {
    written.emplace_back(name);
  } else {
    // The message gives the name under "." instead of the staging path that was actually written.
    console.fail(kTagWriteExtras,
                 platform::Status(st.operation(), platform::join(".", name), st.code()));
  }
}

void put(Console& console, const std::string& dir, const char* name, const std::string& content,
         std::vector<std::string>& written) {
  put(
      console, dir, name, [&](TextOut& out) { out.append(content); }, written);
}

}  // namespace

std::vector<std::string> write_extras(const RunPlan& plan, Console& console) {
  std::vector<std::string> written;
  const std::string& table_path = plan.regrouped_table_staged;
  PanTable table;
  if (platform::Status st = read_pan_table(table_path, table); !st.ok()) {
    // The table is read from its staged copy, but the message names regrouped_table_path.
    console.fail(kTagWriteExtras,
                 platform::Status(st.operation(), plan.regrouped_table_path, st.code()));
    return written;
  }
  // Failures here are reported and the run goes on with the table as far as it was filled.
  for (const platform::Status& failure : fill_first_members(table, plan.fasta_paths)) {
    console.fail(kTagWriteExtras, failure);
  }

  const std::string& dir = plan.staging_dir;
  put(
      console, dir, kPresenceAbsenceCsv, [&](TextOut& out) { presence_absence_csv(table, out); },
      written);
  put(
      console, dir, kPresenceAbsenceRtab, [&](TextOut& out) { presence_absence_rtab(table, out); },
      written);
  put(console, dir, kSummaryStatistics, summary_text(summarize(table)), written);
  put(console, dir, kFrequencyPlot, frequency_svg(strain_count_frequency(table)), written);
  put(console, dir, kAccumulationPlot, accumulation_svg(accumulate(table)), written);
  put(
      console, dir, kReferenceFasta, [&](TextOut& out) { reference_fasta(table, out); }, written);
  return written;
}

}  // namespace panrbh
