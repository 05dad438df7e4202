// The best-hit filter: each hit table of blastout/ is reduced to the first line of every query,
// kept only where it reaches the identity and the coverage threshold, in a best-hit file of the
// same name in filter1/.
#pragma once

#include <cstdint>
#include <string>

#include "core/pairs_made.h"
#include "pairing/lengths.h"

namespace panrbh {

class Console;
class JobPool;
class PairStore;
struct RunPlan;

// The thresholds, as the command line gave them: identity in percent, coverage in percent of
// the query's length.
struct HitThresholds {
  double identity = 0;
  double coverage = 0;
};

// One job of the stage: filters blastout/<blastoutfilename> into filter1/<blastoutfilename>.
// The job's slot of the pool is the thread it runs on, so it is free again on every path out.
// Returns true when the best-hit file was written whole.
bool filer1(const std::string& blastoutfilename, const LengthTable& lenmaps,
            HitThresholds thresholds, Console& console);

// Whether a query's first hit is kept: identity >= the identity threshold and
// length / residues >= coverage / 100, in IEEE double arithmetic (a missing length gives
// 0 residues: an infinite share, or NaN, which fails).
bool hit_passes(double identity, int64_t alignment_length, int64_t residues,
                HitThresholds thresholds);

// Lists blastout/ (a failed listing counts as empty), makes filter1/, starts one pool job per
// entry and waits for all of them. Of the plan's own pairs it filters only the hit tables this
// run made (tables), and it removes the best-hit files of the others that an earlier run left.
// Returns the best-hit files of the plan's pairs it wrote whole: the pairing reads no other.
// With a packed store: one job per query strain, from its pack of hit tables into a new pack of
// its best-hit files (the pairing files of an earlier run in that pack go).
PairsMade filter_stage(const RunPlan& plan, const LengthTable& lenmaps, JobPool& pool,
                       Console& console, const PairsMade& tables, PairStore* store = nullptr);

}  // namespace panrbh
