#include "pairing/filter1.h"

#include <string_view>

#include "core/console.h"
#include "core/fields.h"
#include "core/job_pool.h"
#include "core/layout.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/run_folders.h"
#include "core/run_plan.h"
#include "core/writer.h"
#include "platform/fs.h"

namespace panrbh {

bool hit_passes(double identity, int64_t alignment_length, int64_t residues,
                HitThresholds thresholds) {
  double lenthpor = static_cast<double>(alignment_length) / static_cast<double>(residues);
  return identity >= thresholds.identity && lenthpor >= thresholds.coverage / 100.0;
}

void filer1(const std::string& blastoutfilename, const LengthTable& lenmaps,
            HitThresholds thresholds, Console& console) {
  const std::string in_path = platform::join(kBlastoutDir, blastoutfilename);
  const std::string out_path = platform::join(kFilter1Dir, blastoutfilename);
  BufferedWriter out(console, kTagError);
  FlatStringSet seqmaps;  // queries whose first line has been met
  // A query's lines usually stand together: the query of the previous line is met already, so
  // its further lines are passed over without a lookup.
  std::string last_query;
  bool have_last = false;
  bool created = false;
  platform::Status opened = read_pieces(in_path, [&](std::string_view piece) {
    if (!created) {
      // A best-hit file that cannot be created: the table is still read to its end.
      created = true;
      if (platform::Status st = out.create(out_path); !st.ok()) {
        console.fail(kTagCreateFilter1, st);
      }
    }
    std::string_view line = seqTrim(piece);
    if (line.empty()) return;
    TabFields fields(line);
    std::string_view query, subject, identity_text, length_text;
    fields.next(query);
    if (have_last && query == last_query) return;
    last_query.assign(query);
    have_last = true;
    if (!seqmaps.insert(query, {}).second) return;
    // A first line without fields 3 and 4 cannot be judged: the query is met, nothing is kept.
    if (!fields.next(subject) || !fields.next(identity_text) || !fields.next(length_text)) return;
    const int64_t* found = lenmaps.find(query);
    int64_t residues = found == nullptr ? 0 : *found;
    if (!hit_passes(double_or_zero(identity_text), int64_or_zero(length_text), residues,
                    thresholds)) {
      return;
    }
    out.append_line(line);
  });
  if (!opened.ok()) console.fail(kTagOpenBlastout, opened);
}

void filter_stage(const RunPlan& plan, const LengthTable& lenmaps, JobPool& pool,
                  Console& console) {
  platform::Result<std::vector<std::string>> listing = platform::list_dir(kBlastoutDir);
  make_run_folder(console, kFilter1Dir);
  const HitThresholds thresholds{plan.options.identity, plan.options.coverage};
  for (const std::string& name : listing.value()) {
    pool.start(
        [name, &lenmaps, thresholds, &console] { filer1(name, lenmaps, thresholds, console); });
  }
  pool.wait();
}

}  // namespace panrbh
