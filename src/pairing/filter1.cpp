#include "pairing/filter1.h"

#include <string_view>

#include "platform/file.h"
#include "platform/fs.h"
#include "run/buffered_output.h"
#include "run/console.h"
#include "run/context.h"
#include "run/job_pool.h"
#include "run/layout.h"
#include "run/line_reader.h"
#include "run/numbers.h"
#include "run/run_folders.h"

namespace panrbh {

namespace {

// Fields 3 and 4 of a tab-separated line, given the position of its first tab; false when the
// line has fewer than four fields.
bool fields_3_and_4(std::string_view line, size_t t1, std::string_view& identity,
                    std::string_view& length) {
  size_t t2 = line.find('\t', t1 + 1);
  if (t2 == std::string_view::npos) return false;
  size_t t3 = line.find('\t', t2 + 1);
  if (t3 == std::string_view::npos) return false;
  size_t t4 = line.find('\t', t3 + 1);
  identity = line.substr(t2 + 1, t3 - t2 - 1);
  length = t4 == std::string_view::npos ? line.substr(t3 + 1) : line.substr(t3 + 1, t4 - t3 - 1);
  return true;
}

}  // namespace

bool hit_passes(double identity, int64_t alignment_length, int64_t residues,
                HitThresholds thresholds) {
  double lenthpor = static_cast<double>(alignment_length) / static_cast<double>(residues);
  return identity >= thresholds.identity && lenthpor >= thresholds.coverage / 100.0;
}

LengthIndex index_lengths(const std::unordered_map<std::string, int64_t>& lenmaps) {
  LengthIndex index(lenmaps.size());
  for (const auto& [id, residues] : lenmaps) index.insert(id, residues);
  return index;
}

void filer1(const std::string& blastoutfilename, const LengthIndex& lenmaps,
            HitThresholds thresholds, Console& console) {
  std::string in_path = platform::join(kBlastoutDir, blastoutfilename);
  platform::InputFile in;
  if (int err = in.open(in_path); err != 0) {
    console.fail("openblastoutERR: " + platform::describe("open", in_path, err));
    return;
  }
  std::string out_path = platform::join(kFilter1Dir, blastoutfilename);
  BufferedOutput out(console);
  // A best-hit file that cannot be created: the table is still read to its end.
  out.create(out_path, "createfilter1Err:");

  FlatStringSet seqmaps;  // queries whose first line has been met
  // A query's lines usually stand together: the query of the previous line is met already, so
  // its further lines are passed over without a lookup.
  std::string last_query;
  bool have_last = false;
  LineReader reader(in.fd());
  std::string_view piece;
  bool end = false;
  while (!end) {
    end = reader.next(piece);
    std::string_view line = seqTrim(piece);
    if (line.empty()) continue;
    size_t t1 = line.find('\t');
    std::string_view query = line.substr(0, t1);
    if (have_last && query == last_query) continue;
    last_query.assign(query);
    have_last = true;
    if (!seqmaps.insert(query, {}).second) continue;
    // A first line without fields 3 and 4 cannot be judged: the query is met, nothing is kept.
    std::string_view identity_text, length_text;
    if (t1 == std::string_view::npos || !fields_3_and_4(line, t1, identity_text, length_text)) {
      continue;
    }
    const int64_t* found = lenmaps.find(query);
    int64_t residues = found == nullptr ? 0 : *found;
    if (!hit_passes(double_or_zero(identity_text), int64_or_zero(length_text), residues,
                    thresholds)) {
      continue;
    }
    out.append_line(line);
  }
}

void filter_stage(RunContext& ctx) {
  platform::Listing listing = platform::list_dir(kBlastoutDir);
  if (!listing.ok) listing.names.clear();
  make_run_folder(ctx.console, kFilter1Dir);
  HitThresholds thresholds{ctx.args.identity, ctx.args.coverage};
  const LengthIndex lenmaps = index_lengths(ctx.lenmaps);
  Console& console = ctx.console;
  for (const std::string& name : listing.names) {
    ctx.pool.start(
        [name, &lenmaps, thresholds, &console] { filer1(name, lenmaps, thresholds, console); });
  }
  ctx.pool.wait();
}

}  // namespace panrbh
