#include "finish/extras.h"

#include <string>
#include <vector>

#include "finish/extras_matrix.h"
#include "finish/extras_plots.h"
#include "finish/extras_stats.h"
#include "finish/extras_table.h"
#include "platform/fs.h"
#include "run/console.h"
#include "run/context.h"
#include "run/layout.h"

namespace panrbh {

namespace {

constexpr const char* kErrTag = "writeExtrasErr: ";

void put(Console& console, const char* name, const std::string& content) {
  std::string error = platform::replace_file(platform::join(".", name), content);
  if (!error.empty()) console.fail(kErrTag + error);
}

}  // namespace

void write_extras(RunContext& ctx) {
  Console& console = ctx.console;
  const std::string table_path =
      regrouped_table_path(ctx.args.identity_text, ctx.args.coverage_text);
  // The finishing stage reports nothing when it cannot make the regrouped table; without one
  // there is nothing to derive, and nothing more to say.
  if (platform::entry_kind(table_path) == platform::EntryKind::Missing) return;
  PanTable table;
  std::string error = read_pan_table(table_path, table);
  if (!error.empty()) {
    console.fail(kErrTag + error);
    return;
  }
  std::vector<std::string> fasta_paths;
  for (const std::string& entry : ctx.files)
    fasta_paths.push_back(input_path(ctx.args.input, entry));
  for (const std::string& failure : fill_annotations(table, fasta_paths)) {
    console.fail(kErrTag + failure);
  }

  put(console, kPresenceAbsenceCsv, presence_absence_csv(table));
  put(console, kPresenceAbsenceRtab, presence_absence_rtab(table));
  put(console, kSummaryStatistics, summary_text(summarize(table)));
  put(console, kFrequencyPlot, frequency_svg(strain_count_frequency(table)));
  put(console, kAccumulationPlot, accumulation_svg(accumulate(table)));
}

}  // namespace panrbh
