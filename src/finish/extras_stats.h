// Counts over the presence/absence matrix: the summary by share of strains, the frequency of
// each strain count, and core and pan genome sizes as strains are added in random orders.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/group_class.h"
#include "core/pg_table.h"

namespace panrbh {

// Groups per class (core/group_class.h).
struct SummaryCounts {
  int64_t core = 0;
  int64_t soft_core = 0;
  int64_t shell = 0;
  int64_t cloud = 0;
  int64_t total = 0;
};

SummaryCounts summarize(const PanTable& table);

// summary_statistics.txt: "name<TAB>(range)<TAB>count" for the four classes and the total.
std::string summary_text(const SummaryCounts& counts);

// Entry k: the number of groups held by exactly k strains, for k = 0 to the number of strains.
std::vector<int64_t> strain_count_frequency(const PanTable& table);

struct Band {
  // Entry j is for the first j+1 strains of an order.
  std::vector<double> median;
  std::vector<int64_t> min;
  std::vector<int64_t> max;
};

struct Accumulation {
  int permutations = 0;
  uint64_t seed = 0;
  Band core;  // groups held by every strain added so far
  Band pan;   // groups held by any strain added so far
};

inline constexpr int kAccumulationOrders = 10;
inline constexpr uint64_t kAccumulationSeed = 20240601;

// Core and pan genome sizes over `permutations` random strain orders, drawn from a fixed seed so
// that the same table always gives the same curves.
Accumulation accumulate(const PanTable& table, int permutations = kAccumulationOrders,
                        uint64_t seed = kAccumulationSeed);

}  // namespace panrbh
