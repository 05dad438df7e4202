#include "pairing/filter1.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "core/console.h"
#include "core/fields.h"
#include "core/job_pool.h"
#include "core/layout.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/name_index.h"
#include "core/numbers.h"
#include "core/pair_store.h"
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

namespace {

// The first line of every query of one hit table, where it reaches both thresholds, fed piece by
// piece into out (a file's writer, or a text for a pack).
class BestHitFilter {
 public:
  BestHitFilter(const LengthTable& lenmaps, HitThresholds thresholds)
      : lenmaps_(lenmaps), thresholds_(thresholds) {}

  template <typename Out>
  void piece(std::string_view piece, Out& out) {
    std::string_view line = seqTrim(piece);
    if (line.empty()) return;
    TabFields fields(line);
    std::string_view query, subject, identity_text, length_text;
    fields.next(query);
    if (have_last_ && query == last_query_) return;
    last_query_.assign(query);
    have_last_ = true;
    if (!seqmaps_.insert(query, {}).second) return;
    // A first line without fields 3 and 4 cannot be judged: the query is met, nothing is kept.
    if (!fields.next(subject) || !fields.next(identity_text) || !fields.next(length_text)) return;
    const int64_t* found = lenmaps_.find(query);
    int64_t residues = found == nullptr ? 0 : *found;
    if (!hit_passes(double_or_zero(identity_text), int64_or_zero(length_text), residues,
                    thresholds_)) {
      return;
    }
    out.append_line(line);
  }

 private:
  const LengthTable& lenmaps_;
  const HitThresholds thresholds_;
  FlatStringSet seqmaps_;  // queries whose first line has been met
  // A query's lines usually stand together: the query of the previous line is met already, so
  // its further lines are passed over without a lookup.
  std::string last_query_;
  bool have_last_ = false;
};

// A best-hit file gathered in memory, for a pack.
struct TextOut {
  std::string text;
  void append_line(std::string_view line) {
    text.append(line);
    text.push_back('\n');
  }
};

// Packed: one job per query strain filters its hit tables that this run made into a new pack
// of its best-hit files.
PairsMade packed_filter_stage(const RunPlan& plan, const LengthTable& lenmaps, JobPool& pool,
                              Console& console, const PairsMade& tables, PairStore& store) {
  const size_t n = plan.strain_count();
  const HitThresholds thresholds{plan.options.identity, plan.options.coverage};
  PairsMade written(n);
  for (size_t a = 0; a < n; ++a) {
    pool.start([a, n, &written, &lenmaps, thresholds, &console, &tables, &store] {
      std::unique_ptr<PairRow> row = store.row(PairKind::BestHits, a);
      std::vector<size_t> put;
      for (size_t b = 0; b < n; ++b) {
        if (b == a || !tables.has(a, b)) continue;
        BestHitFilter filter(lenmaps, thresholds);
        TextOut out;
        platform::Status st = store.read(PairKind::HitTable, a, b,
                                         [&](std::string_view piece) { filter.piece(piece, out); });
        if (!st.ok()) {
          console.fail(kTagOpenBlastout, st);
          continue;
        }
        if (platform::Status wrote = row->put(b, out.text); !wrote.ok()) {
          console.fail(kTagCreateFilter1, wrote);
          continue;
        }
        put.push_back(b);
      }
      if (platform::Status st = row->finish(); !st.ok()) {
        console.fail(kTagCreateFilter1, st);
        return;
      }
      for (size_t b : put) written.mark(a, b);
    });
  }
  pool.wait();
  return written;
}

}  // namespace

bool filer1(const std::string& blastoutfilename, const LengthTable& lenmaps,
            HitThresholds thresholds, Console& console) {
  const std::string in_path = platform::join(kBlastoutDir, blastoutfilename);
  const std::string out_path = platform::join(kFilter1Dir, blastoutfilename);
  BufferedWriter out(console, kTagError);
  BestHitFilter filter(lenmaps, thresholds);
  bool created = false;
  platform::Status opened = read_pieces(in_path, [&](std::string_view piece) {
    if (!created) {
      // A best-hit file that cannot be created: the table is still read to its end.
      created = true;
      if (platform::Status st = out.create(out_path); !st.ok()) {
        console.fail(kTagCreateFilter1, st);
      }
    }
    filter.piece(piece, out);
  });
  if (!opened.ok()) {
    console.fail(kTagOpenBlastout, opened);
    return false;
  }
  const bool whole = out.is_open();
  out.close();
  return whole && !out.failed();
}

PairsMade filter_stage(const RunPlan& plan, const LengthTable& lenmaps, JobPool& pool,
                       Console& console, const PairsMade& tables, PairStore* store) {
  if (store != nullptr && store->layout() == Layout::Packed) {
    return packed_filter_stage(plan, lenmaps, pool, console, tables, *store);
  }
  const size_t n = plan.strain_count();
  // The hit-table names of the plan's pairs, as a * n + b.
  auto name = [&](uint64_t k) {
    return hit_table_name(plan.PGfirstline[k / n], plan.PGfirstline[k % n]);
  };
  std::vector<uint64_t> keys;
  for (size_t a = 0; a < n; ++a) {
    for (size_t b = 0; b < n; ++b) {
      if (a != b) keys.push_back(a * n + b);
    }
  }
  const NameIndex pairs(keys, name);
  platform::Result<std::vector<std::string>> listing = platform::list_dir(kBlastoutDir);
  make_run_folder(console, kFilter1Dir);
  const HitThresholds thresholds{plan.options.identity, plan.options.coverage};
  PairsMade written(n);
  for (const std::string& entry : listing.value()) {
    const std::optional<uint64_t> pair = pairs.find(entry);
    const bool own = pair.has_value();
    // A hit table of the plan's pairs that this run did not make is an earlier run's.
    if (own && !tables.has(*pair / n, *pair % n)) continue;
    const size_t k = own ? *pair : 0;
    pool.start([entry, own, k, n, &written, &lenmaps, thresholds, &console] {
      if (filer1(entry, lenmaps, thresholds, console) && own) written.mark(k / n, k % n);
    });
  }
  pool.wait();
  // What stands in filter1/ for the plan's pairs is this run's, or nothing. A name that two pairs
  // share is the first one's.
  std::vector<uint64_t> later;
  for (const auto& repeat : pairs.repeats()) later.push_back(repeat.second);
  for (uint64_t k : keys) {
    if (std::binary_search(later.begin(), later.end(), k) || written.has(k / n, k % n)) continue;
    static_cast<void>(platform::remove_file(platform::join(kFilter1Dir, name(k))));
  }
  return written;
}

}  // namespace panrbh
