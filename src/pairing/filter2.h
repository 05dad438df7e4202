// Reciprocal best-hit pairing: for every two strains, the pairs of proteins that are each
// other's kept best hit, in a pairing file of filter2/.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace panrbh {

class Console;
struct RunPlan;

// Best hits read and pairs written.
struct PairingCounts {
  size_t best_hits = 0;
  size_t pairs = 0;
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
PairingCounts pairing_stage(const RunPlan& plan, Console& console);

}  // namespace panrbh
