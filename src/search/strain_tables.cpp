#include "search/strain_tables.h"

#include <algorithm>

#include "core/numbers.h"
#include "search/distinct_sequences.h"
#include "search/hit_index.h"

namespace panrbh {

namespace {

// Whether the subject sequence of a hit line has a protein in a strain of subjects; true for a
// line that does not tell, which check_hit then judges. Only the second column is read: where a
// strain's tables are cut into several slices, this spares the reading of the other lines.
bool subject_among(std::string_view line, const ProteinSet& set, const DistinctSequences& distinct,
                   const std::vector<uint8_t>& subjects) {
  const size_t tab = line.find('\t');
  if (tab == std::string_view::npos) return true;
  const std::string_view field = line.substr(tab + 1, line.find('\t', tab + 1) - tab - 1);
  const std::optional<int64_t> number = parse_int64(field);
  if (!number || *number < 1 || static_cast<uint64_t>(*number) > set.size()) return true;
  const uint32_t d = distinct.of[*number - 1];
  if (d == DistinctSequences::kNone) return true;
  for (uint32_t t : distinct.proteins(d)) {
    if (subjects[set.strain(t)] != 0) return true;
  }
  return false;
}

}  // namespace

StrainTables::StrainTables(const ProteinSet& set, const DistinctSequences& distinct,
                           HitIndex& index, double max_evalue, size_t slice_hits)
    : set_(set),
      distinct_(distinct),
      index_(index),
      max_evalue_(max_evalue),
      slice_hits_(slice_hits),
      seen_(distinct.count(), 0) {}

std::vector<uint32_t> StrainTables::sequences_of(size_t first, size_t last) {
  std::vector<uint32_t> out;
  const uint32_t stamp = ++calls_;
  for (size_t p = set_.first(first); p < set_.first(last + 1); ++p) {
    const uint32_t d = distinct_.of[p];
    if (d == DistinctSequences::kNone || seen_[d] == stamp) continue;
    seen_[d] = stamp;
    out.push_back(d);
  }
  return out;
}

platform::Status StrainTables::tables(const std::vector<uint8_t>& wanted, const OnTable& on_table,
                                      bool with_lines) {
  const size_t n = set_.strain_count();
  const std::vector<uint64_t>& counts = index_.table_hits();
  WantedTables slice{std::vector<uint8_t>(n * n, 0), std::vector<uint8_t>(n, 0)};
  std::vector<uint8_t> subjects(n, 0);  // the subject strains of the slice's tables
  for (size_t begin = 0; begin < n * n;) {
    // The slice: the wanted tables from begin on, as many as fit, one at least.
    size_t hits = 0;
    size_t end = begin;
    size_t first = n, last = 0;  // its query strains
    for (; end < n * n; ++end) {
      const size_t a = end / n, b = end % n;
      if (a == b || wanted[end] == 0) continue;
      if (hits > 0 && hits + counts[end] > slice_hits_) break;
      hits += counts[end];
      slice.tables[end] = 1;
      slice.rows[a] = 1;
      subjects[b] = 1;
      first = std::min(first, a);
      last = a;
    }
    HitTables tables(n);
    if (hits > 0) {
      // The bound is near the number kept: most hits pass the cut-off.
      tables.reserve(hits);
      ParsedHit hit;
      const bool every_subject =
          std::all_of(subjects.begin(), subjects.end(), [](uint8_t s) { return s != 0; });
      for (uint32_t d : sequences_of(first, last)) {
        platform::Status st = index_.lines(d, buffer_, [&](std::string_view line) {
          uint32_t self = 0;
          if (!every_subject && !subject_among(line, set_, distinct_, subjects)) return;
          if (check_hit(line, set_, distinct_, hit, self) != HitOutcome::Kept) return;
          expand_checked_hit(hit, set_, distinct_, max_evalue_, slice, tables, with_lines);
        });
        if (!st.ok()) return st;
      }
    }
    tables.finish(set_);
    std::fill(subjects.begin(), subjects.end(), 0);
    for (size_t k = begin; k < end; ++k) {
      if (slice.tables[k] == 0) continue;
      slice.tables[k] = 0;
      slice.rows[k / n] = 0;
      on_table(k / n, k % n, tables.table(k / n, k % n));
    }
    begin = end;
  }
  return {};
}

}  // namespace panrbh
