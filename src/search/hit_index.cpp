/*
 * Indexes hit files by byte range, so that one query sequence's lines can be read back from disk
 * on demand. add_file checks each line and joins neighbouring lines of the same query into runs;
 * finish sorts the runs and builds the table that lines() looks them up in. The calls must
 * therefore come in that order. The protein set and the distinct sequences are held by reference
 * and must outlive the index.
 */
#include "search/hit_index.h"

#include <algorithm>
#include <span>

#include "core/line_reader.h"
#include "search/distinct_sequences.h"
#include "search/mmseqs_hits.h"

namespace panrbh {

HitIndex::HitIndex(const ProteinSet& set, const DistinctSequences& distinct)
    : set_(set), distinct_(distinct), table_hits_(set.strain_count() * set.strain_count(), 0) {}

namespace {

// Adds the pairs of proteins of the two sequences to the counts of their tables, strain by strain
// (a sequence's proteins are in run order, so each strain's stand together).
void count_pairs(std::span<const uint32_t> queries, std::span<const uint32_t> subjects,
                 const ProteinSet& set, std::vector<uint64_t>& table_hits) {
  const size_t n = set.strain_count();
  // Multiplies group sizes instead of visiting every pair. Queries of strains 0, 0, 1 against
  // subjects of strains 0, 2, 2 add 4 to table (0, 2), 1 to (1, 0) and 2 to (1, 2); (0, 0) is left
  // out.
  for (size_t i = 0; i < queries.size();) {
    const uint32_t a = set.strain(queries[i]);
    size_t qn = 0;
    for (; i < queries.size() && set.strain(queries[i]) == a; ++i) ++qn;
    for (size_t j = 0; j < subjects.size();) {
      const uint32_t b = set.strain(subjects[j]);
      size_t tn = 0;
      for (; j < subjects.size() && set.strain(subjects[j]) == b; ++j) ++tn;
      if (a != b) table_hits[a * n + b] += qn * tn;
    }
  }
}

}  // namespace

platform::Status HitIndex::add_file(const std::string& path, HitScan& scan) {
  // Only ever grows, so marks set by earlier files are kept.
  if (scan.hit_itself.size() < distinct_.count()) scan.hit_itself.resize(distinct_.count(), 0);
  platform::InputFile file;
  if (platform::Status st = file.open(path); !st.ok()) return st;
  // The place the file takes in files_ when it is pushed at the end.
  const auto file_number = static_cast<uint32_t>(files_.size());
  LineReader reader(file);
  std::string_view piece;
  uint64_t offset = 0;  // where piece starts
  size_t line_number = 0;
  bool open_run = false;
  ParsedHit hit;
  // The piece that comes with the end is still handled, so a last line without a line end is not
  // lost.
  for (bool end = false; !end;) {
    end = reader.next(piece);
    const uint64_t at = offset;
    // Counts the untrimmed piece, since offsets must match the bytes on disk.
    offset += piece.size();
    const std::string_view line = seqTrim(piece);
    if (line.empty()) continue;
    ++line_number;
    uint32_t self = 0;
    const HitOutcome outcome = check_hit(line, set_, distinct_, hit, self);
    if (outcome == HitOutcome::Malformed) {
      if (scan.malformed++ == 0) {
        scan.first_malformed_file = path;
        scan.first_malformed_line = line_number;
      }
      // Closes the run, so that lines() does not hand the malformed line on.
      open_run = false;
      continue;
    }
    const uint32_t d = distinct_.of[hit.query];
    if (outcome == HitOutcome::SelfHit) {
      scan.hit_itself[self] = 1;
    } else {
      count_pairs(distinct_.proteins(d), distinct_.proteins(distinct_.of[hit.subject]), set_,
                  table_hits_);
    }
    if (open_run && runs_.back().sequence == d) {
      // Measured from the run's start, so blank lines in between are covered: a run at 100 with
      // lines of 40 and 50 bytes grows from 40 to 90.
      runs_.back().size = offset - runs_.back().offset;
    } else {
      runs_.push_back(Run{d, file_number, at, offset - at});
      open_run = true;
    }
  }
  if (!file.read_status().ok()) return file.read_status();
  files_.push_back(std::move(file));
  return {};
}

void HitIndex::finish() {
  // Runs were added in file order, and the stable sort keeps that order within a sequence.
  std::stable_sort(runs_.begin(), runs_.end(),
                   [](const Run& x, const Run& y) { return x.sequence < y.sequence; });
  // With 4 sequences and runs of 0, 0, 2, start_ goes from all 3 to 0, 3, 2, 3, 3. The backward
  // minimum then makes it 0, 2, 2, 3, 3, so sequences 1 and 3 get empty ranges.
  start_.assign(distinct_.count() + 1, runs_.size());
  for (size_t k = runs_.size(); k-- > 0;) start_[runs_[k].sequence] = k;
  for (size_t k = start_.size() - 1; k-- > 0;) start_[k] = std::min(start_[k], start_[k + 1]);
}

platform::Status HitIndex::lines(uint32_t d, std::string& buffer,
                                 const std::function<void(std::string_view)>& on_line) {
  // Also covers a call before finish(), when start_ is empty: no lines are handed over.
  if (d + 1 >= start_.size()) return {};
  for (uint64_t k = start_[d]; k < start_[d + 1]; ++k) {
    const Run& run = runs_[k];
    if (platform::Status st = files_[run.file].read_at(run.offset, run.size, buffer); !st.ok()) {
      return st;
    }
    // The lines lie in buffer, which the next run refills, so on_line must copy what it wants to
    // keep.
    for_each_line(buffer, [&](std::string_view raw) {
      const std::string_view line = seqTrim(raw);
      if (!line.empty()) on_line(line);
    });
  }
  return {};
}

}  // namespace panrbh
