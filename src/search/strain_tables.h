// The hit tables of every ordered strain pair, made from the hits of the distinct sequences kept
// on the disk (hit_index.h) in slices of consecutive tables, each slice's hits sorted as
// HitTables sorts them: whatever the number of strains, no more than about one slice of hits is
// held, and each hit line is read once per slice that needs it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/status.h"
#include "search/mmseqs_hits.h"

namespace panrbh {

struct DistinctSequences;
class HitIndex;

// The hits a slice may hold: about 210 bytes each.
inline constexpr size_t kSliceHits = size_t{1} << 19;

class StrainTables {
 public:
  StrainTables(const ProteinSet& set, const DistinctSequences& distinct, HitIndex& index,
               double max_evalue, size_t slice_hits = kSliceHits);

  using OnTable = std::function<void(size_t query_strain, size_t subject_strain,
                                     std::span<const ConvertedHit> table)>;
  // Hands on_table each table (a, b) with wanted[a * strains + b] and a != b, in the order of
  // (a, b); an empty table too. Fails when the hits cannot be read again. Without with_lines the
  // hits' lines stay empty, which spares most of the work where only the figures count.
  platform::Status tables(const std::vector<uint8_t>& wanted, const OnTable& on_table,
                          bool with_lines = true);

 private:
  // The distinct sequences of the proteins of the strains first .. last, each once.
  std::vector<uint32_t> sequences_of(size_t first, size_t last);

  const ProteinSet& set_;
  const DistinctSequences& distinct_;
  HitIndex& index_;
  const double max_evalue_;
  const size_t slice_hits_;
  std::vector<uint32_t> seen_;  // per distinct sequence: the last call that listed it
  uint32_t calls_ = 0;
  std::string buffer_;
};

}  // namespace panrbh
