/*
 * Two independent checks around the search: one looks at the proteins' lengths and gives a warning
 * text, the other looks at the self hits read back and gives a failure. Neither changes what it is
 * handed.
 */
#include "search/mmseqs_checks.h"

#include "core/notes.h"
#include "search/distinct_sequences.h"
#include "search/mmseqs_hits.h"

namespace panrbh {

namespace {

// Proteins longer than this are not searched whole.
constexpr int64_t kMmseqsLongest = 65535;
// How many long proteins are named; the rest are only counted.
constexpr size_t kLongShown = 5;

}  // namespace

std::optional<std::string> long_protein_warning(const ProteinSet& set,
                                                const std::vector<std::string>& strains) {
  std::vector<size_t> long_ones;
  for (size_t k = 0; k < set.size(); ++k) {
    // A protein of exactly 65535 residues passes; one of 65536 is reported.
    if (static_cast<int64_t>(set.length(k)) > kMmseqsLongest) long_ones.push_back(k);
  }
  if (long_ones.empty()) return std::nullopt;
  std::vector<std::string> shown;
  for (size_t i = 0; i < long_ones.size() && i < kLongShown; ++i) {
    const size_t k = long_ones[i];
    shown.push_back(notes::long_protein(set.id(k), strains[set.strain(k)], set.length(k)));
  }
  // With 8 long proteins, 5 are named and 3 are passed on as the remainder.
  return notes::long_proteins(shown, long_ones.size() - shown.size());
}

platform::Status check_no_sequence_lost(const DistinctSequences& distinct, const ProteinSet& set,
                                        const std::vector<uint8_t>& hit_itself,
                                        const std::vector<std::string>& strains) {
  size_t lost = 0;
  uint32_t first = 0;
  for (uint32_t d = 0; d < distinct.count(); ++d) {
    // A sequence beyond the end of hit_itself counts as lost, so an empty vector, as when no file
    // was read, reports them all.
    if (d < hit_itself.size() && hit_itself[d] != 0) continue;
    // Only the first loss sets first, so it means something only when lost is above 0.
    if (lost++ == 0) first = distinct.first(d);
  }
  if (lost == 0) return {};
  return platform::Status::failure(
      std::to_string(lost) + " of " + std::to_string(distinct.count()) +
      " distinct sequences lack the hit on themselves that MMseqs2 gives every sequence it "
      "searched (the first: " +
      std::string(set.id(first)) + " of " + strains[set.strain(first)] +
      "), so the search lost them");
}

}  // namespace panrbh
