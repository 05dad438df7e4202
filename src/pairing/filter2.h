// Reciprocal best-hit pairing: for every two strains, the pairs of proteins that are each
// other's kept best hit, in a pairing file of filter2/.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/pairs_made.h"

namespace panrbh {

class Console;
class JobPool;
class PairStore;
class StepCounter;
struct RunPlan;

// Best hits read and pairs written; of the stage, also the strain pairs (i < j) left without
// pairs because this run has no best-hit file of one of their two searches.
struct PairingCounts {
  size_t best_hits = 0;
  size_t pairs = 0;
  std::vector<std::pair<size_t, size_t>> missing;
};

// Pairs the best-hit file file1name1 (queries of strain nameblock1 against nameblock2) with its
// partner file1name2 (the other way round) into filter2/<nameblock1>_<nameblock2>.out: a header
// line "nameblock1\tnameblock2", then one line per reciprocal pair, in the order of the partner
// file's lines. Lines are taken as read, with their line ends; a line of one byte or less, or
// one without a tab, is passed over.
PairingCounts filter2(const std::string& file1name1, const std::string& file1name2,
                      std::string_view nameblock1, std::string_view nameblock2, Console& console);

// Writes the pairing file of every two strains i < j of the plan, in strain order, from
// filter1/<Si>.vs.<Sj>.out and filter1/<Sj>.vs.<Si>.out, and adds up what they read and wrote.
// Only best-hit files of best_hits are read: a pair that lacks one of its two gets a pairing file
// with the header line alone, is counted missing, and the stage ends by naming the missing pairs
// on standard error and marking the run as failed. steps, when given, counts the pairing files,
// for progress.
// With a packed store, the pairing files of strain i (with every later strain) go into strain i's
// pack beside its best-hit files. With a pool, the pairing files of each strain i are one job
// (they are the same files, and the counts are added up in strain order); without, they are
// written one after another.
PairingCounts pairing_stage(const RunPlan& plan, Console& console, const PairsMade& best_hits,
                            StepCounter* steps = nullptr, PairStore* store = nullptr,
                            JobPool* pool = nullptr);

// The note that names the strain pairs the tables lack (at most a few, then how many more).
std::string missing_pairs_note(const std::vector<std::string>& strains,
                               const std::vector<std::pair<size_t, size_t>>& missing);

}  // namespace panrbh
