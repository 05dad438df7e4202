#include "pairing/filter2.h"

#include <memory>

#include "core/console.h"
#include "core/fields.h"
#include "core/flat_index.h"
#include "core/job_pool.h"
#include "core/layout.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/notes.h"
#include "core/pair_store.h"
#include "core/run_plan.h"
#include "core/step_counter.h"
#include "core/writer.h"
#include "platform/fs.h"

namespace panrbh {

namespace {

// Fields 1 and 2 of a raw line; false when it holds no tab. Field 2 runs to the next tab or to
// the end of the piece, line end included.
bool first_two_fields(std::string_view line, std::string_view& field1, std::string_view& field2) {
  TabFields fields(line);
  return fields.next(field1) && fields.next(field2);
}

// The pairing file of two strains that this run has no pairs of: the header line alone.
void write_unpaired(const std::string& path, std::string_view nameblock1,
                    std::string_view nameblock2, Console& console) {
  BufferedWriter out(console, kTagError);
  if (platform::Status st = out.create(path); !st.ok()) {
    console.fail(kTagCreateFilter2, st);
    return;
  }
  out.append(nameblock1);
  out.append('\t');
  out.append_line(nameblock2);
}

// The pairing of two best-hit files read by read1 and read2 (each hands its file's pieces to a
// callback and returns the failure to open it) into out, which open_out makes ready at the first
// piece of the first file.
template <typename Read1, typename Read2, typename Out, typename OpenOut>
PairingCounts pair_best_hits(Read1&& read1, Read2&& read2, std::string_view nameblock1,
                             std::string_view nameblock2, Out& out, OpenOut&& open_out,
                             Console& console) {
  PairingCounts counts;
  // Forward pairs of the first file, each as query, tab, subject.
  FlatStringSet querymaps;
  std::string key;
  std::string_view field1, field2;
  bool created = false;
  platform::Status first = read1([&](std::string_view piece) {
    if (!created) {
      created = true;
      open_out();
      out.append(nameblock1);
      out.append('\t');
      out.append_line(nameblock2);
    }
    if (!passes_raw_test(piece) || !first_two_fields(piece, field1, field2)) return;
    ++counts.best_hits;
    key.assign(field1);
    key.push_back('\t');
    key.append(field2);
    querymaps.insert(key, {});
  });
  if (!first.ok()) {
    console.fail(kTagOpenFilter1, first);
    return counts;
  }

  platform::Status second = read2([&](std::string_view piece) {
    if (!passes_raw_test(piece) || !first_two_fields(piece, field1, field2)) return;
    ++counts.best_hits;
    key.assign(field2);
    key.push_back('\t');
    key.append(field1);
    if (querymaps.find(key) == nullptr) return;
    out.append_line(key);
    ++counts.pairs;
  });
  // Without the partner file the pairing file holds its header line alone.
  if (!second.ok()) console.fail(kTagOpenFilter1Second, second);
  return counts;
}

// A pairing file gathered in memory, for a pack.
struct TextOut {
  std::string text;
  void append(std::string_view part) { text.append(part); }
  void append(char c) { text.push_back(c); }
  void append_line(std::string_view line) {
    text.append(line);
    text.push_back('\n');
  }
};

// Packed: the pairing files of strain i go into a new pack of strain i, after its best-hit files.
PairingCounts packed_strain_pairing(const RunPlan& plan, Console& console,
                                    const PairsMade& best_hits, StepCounter* steps,
                                    PairStore& store, size_t i) {
  const std::vector<std::string>& strains = plan.PGfirstline;
  const size_t n = strains.size();
  PairingCounts total;
  std::unique_ptr<PairRow> row = store.row(PairKind::Pairing, i);
  for (size_t j = i + 1; j < n; ++j) {
    TextOut out;
    if (!best_hits.has(i, j) || !best_hits.has(j, i)) {
      total.missing.emplace_back(i, j);
      out.append(strains[i]);
      out.append('\t');
      out.append_line(strains[j]);
    } else {
      bool opened = false;
      PairingCounts counts = pair_best_hits(
          [&](const PairStore::OnPiece& on) { return store.read(PairKind::BestHits, i, j, on); },
          [&](const PairStore::OnPiece& on) { return store.read(PairKind::BestHits, j, i, on); },
          strains[i], strains[j], out, [&] { opened = true; }, console);
      total.best_hits += counts.best_hits;
      total.pairs += counts.pairs;
      if (steps != nullptr) steps->done();
      if (!opened) continue;
    }
    if (platform::Status st = row->put(j, out.text); !st.ok()) console.fail(kTagCreateFilter2, st);
  }
  if (platform::Status st = row->finish(); !st.ok()) console.fail(kTagCreateFilter2, st);
  return total;
}

// The pairing files of strain i with every later strain, each a file of filter2/.
PairingCounts strain_pairing(const RunPlan& plan, Console& console, const PairsMade& best_hits,
                             StepCounter* steps, size_t i) {
  const std::vector<std::string>& strains = plan.PGfirstline;
  PairingCounts total;
  for (size_t j = i + 1; j < strains.size(); ++j) {
    // Whatever stands here is an earlier run's until this run writes it.
    const std::string out_path =
        platform::join(kFilter2Dir, pairing_file_name(strains[i], strains[j]));
    static_cast<void>(platform::remove_file(out_path));
    if (!best_hits.has(i, j) || !best_hits.has(j, i)) {
      total.missing.emplace_back(i, j);
      write_unpaired(out_path, strains[i], strains[j], console);
      continue;
    }
    PairingCounts counts =
        filter2(platform::join(kFilter1Dir, hit_table_name(strains[i], strains[j])),
                platform::join(kFilter1Dir, hit_table_name(strains[j], strains[i])), strains[i],
                strains[j], console);
    total.best_hits += counts.best_hits;
    total.pairs += counts.pairs;
    if (steps != nullptr) steps->done();
  }
  return total;
}

}  // namespace

PairingCounts filter2(const std::string& file1name1, const std::string& file1name2,
                      std::string_view nameblock1, std::string_view nameblock2, Console& console) {
  BufferedWriter out(console, kTagError);
  return pair_best_hits(
      [&](const auto& on) { return read_pieces(file1name1, on); },
      [&](const auto& on) { return read_pieces(file1name2, on); }, nameblock1, nameblock2, out,
      [&] {
        // A pairing file that cannot be created: both best-hit files are still read.
        std::string out_path =
            platform::join(kFilter2Dir, pairing_file_name(nameblock1, nameblock2));
        if (platform::Status st = out.create(out_path); !st.ok()) {
          console.fail(kTagCreateFilter2, st);
        }
      },
      console);
}

PairingCounts pairing_stage(const RunPlan& plan, Console& console, const PairsMade& best_hits,
                            StepCounter* steps, PairStore* store, JobPool* pool) {
  const std::vector<std::string>& strains = plan.PGfirstline;
  const size_t n = strains.size();
  if (steps != nullptr && n > 1) steps->add(n * (n - 1) / 2);
  const bool packed = store != nullptr && store->layout() == Layout::Packed;
  auto pair_strain = [&](size_t i) {
    return packed ? packed_strain_pairing(plan, console, best_hits, steps, *store, i)
                  : strain_pairing(plan, console, best_hits, steps, i);
  };
  // Each strain's counts apart, added up in strain order, so that the missing pairs are listed
  // in the same order however the jobs ran.
  std::vector<PairingCounts> of_strain(n);
  // Every strain, the last too: in a packed store it is given its (empty) pack of pairs.
  if (pool != nullptr) {
    pool->start_each(n, [&](size_t i) { of_strain[i] = pair_strain(i); });
    pool->wait();
  } else {
    for (size_t i = 0; i < n; ++i) of_strain[i] = pair_strain(i);
  }
  PairingCounts total;
  for (PairingCounts& part : of_strain) {
    total.best_hits += part.best_hits;
    total.pairs += part.pairs;
    total.missing.insert(total.missing.end(), part.missing.begin(), part.missing.end());
  }
  if (!total.missing.empty()) {
    console.note(missing_pairs_note(strains, total.missing));
    console.mark_failure();
  }
  return total;
}

std::string missing_pairs_note(const std::vector<std::string>& strains,
                               const std::vector<std::pair<size_t, size_t>>& missing) {
  constexpr size_t kNamed = 5;
  const size_t n = strains.size();
  std::vector<std::string> named;
  for (size_t k = 0; k < missing.size() && k < kNamed; ++k) {
    named.push_back(notes::missing_pair(strains[missing[k].first], strains[missing[k].second]));
  }
  return std::string(kNotePrefix) + notes::pairs_missing(missing.size(), n * (n - 1) / 2, named);
}

}  // namespace panrbh
