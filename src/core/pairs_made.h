// What one stage hands the next of the files it made per ordered pair of strains: the hit tables
// of the search, the best-hit files of the filter. A stage reads only the files this run made,
// or took over from an earlier run after checking their records; what an earlier run left beside
// them is never read, so a failed job leaves a gap, not an older result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace panrbh {

class PairsMade {
 public:
  explicit PairsMade(size_t strains = 0) : strains_(strains), made_(strains * strains, 0) {}
  // Every pair made: for files the caller vouches for (a stage run on its own).
  static PairsMade all(size_t strains) {
    PairsMade pairs(strains);
    pairs.made_.assign(strains * strains, 1);
    return pairs;
  }

  size_t strains() const { return strains_; }
  // a's proteins against b's. Jobs of one stage may mark different pairs at the same time.
  void mark(size_t a, size_t b) { made_[a * strains_ + b] = 1; }
  bool has(size_t a, size_t b) const { return made_[a * strains_ + b] != 0; }

 private:
  size_t strains_;
  // a * strains + b; a byte each, so that marks of different pairs never touch the same memory
  // location (as the bits of a std::vector<bool> would).
  std::vector<uint8_t> made_;
};

}  // namespace panrbh
