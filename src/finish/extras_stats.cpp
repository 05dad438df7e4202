/*
 * Derives group statistics from the presence/absence table: counts per class, a histogram of
 * strain counts, and core and pan sizes along random strain orders. The first two take one pass
 * over the rows, while accumulate makes one pass per order and leaves fill_band to reduce the
 * resulting curves to a median, minimum and maximum per step. All random draws come from one
 * seeded engine through draw_below.
 */
#include "finish/extras_stats.h"

#include <algorithm>
#include <numeric>
#include <random>

namespace panrbh {

namespace {

// A uniform index below bound from the engine's raw output, by rejection, so the orders do not
// depend on the standard library's distributions.
uint64_t draw_below(std::mt19937_64& rng, uint64_t bound) {
  // The limit is a multiple of bound, so each remainder is equally likely below it. On a scale of
  // 0 to 15 with bound 6 it would be 12, giving each remainder twice. bound must not be 0.
  const uint64_t limit = UINT64_MAX - UINT64_MAX % bound;
  uint64_t x;
  do {
    x = rng();
  } while (x >= limit);
  return x % bound;
}

// per_order is indexed by order, then step, and must hold at least one order, since the smallest
// and largest values are read unconditionally.
void fill_band(Band& band, std::vector<std::vector<int64_t>>& per_order, size_t steps) {
  band.median.assign(steps, 0);
  band.min.assign(steps, 0);
  band.max.assign(steps, 0);
  std::vector<int64_t> values(per_order.size());
  for (size_t j = 0; j < steps; ++j) {
    for (size_t p = 0; p < per_order.size(); ++p) values[p] = per_order[p][j];
    std::sort(values.begin(), values.end());
    size_t m = values.size();
    band.min[j] = values.front();
    band.max[j] = values.back();
    // An even number of orders has no middle value, so the two around the middle are averaged:
    // with ten orders, sorted entries 4 and 5, where 7 and 8 give 7.5.
    band.median[j] =
        m % 2 == 1
            ? static_cast<double>(values[m / 2])
            : (static_cast<double>(values[m / 2 - 1]) + static_cast<double>(values[m / 2])) / 2.0;
  }
}

}  // namespace

SummaryCounts summarize(const PanTable& table) {
  SummaryCounts c;
  const int64_t n = static_cast<int64_t>(table.strains.size());
  for (PanRow row : table.rows()) {
    switch (group_class(row.isolates(), n)) {
      case GroupClass::Core:
        ++c.core;
        break;
      case GroupClass::SoftCore:
        ++c.soft_core;
        break;
      case GroupClass::Shell:
        ++c.shell;
        break;
      case GroupClass::Cloud:
        ++c.cloud;
        break;
    }
    ++c.total;
  }
  return c;
}

std::string summary_text(const SummaryCounts& c) {
  std::string out;
  out += "Core genes\t(99% <= strains <= 100%)\t" + std::to_string(c.core) + "\n";
  out += "Soft core genes\t(95% <= strains < 99%)\t" + std::to_string(c.soft_core) + "\n";
  out += "Shell genes\t(15% <= strains < 95%)\t" + std::to_string(c.shell) + "\n";
  out += "Cloud genes\t(0% <= strains < 15%)\t" + std::to_string(c.cloud) + "\n";
  out += "Total genes\t(0% <= strains <= 100%)\t" + std::to_string(c.total) + "\n";
  return out;
}

std::vector<int64_t> strain_count_frequency(const PanTable& table) {
  std::vector<int64_t> freq(table.strains.size() + 1, 0);
  for (PanRow row : table.rows()) ++freq[static_cast<size_t>(row.isolates())];
  return freq;
}

Accumulation accumulate(const PanTable& table, int permutations, uint64_t seed) {
  Accumulation acc;
  acc.permutations = permutations;
  acc.seed = seed;
  const size_t n = table.strains.size();
  // Returning here protects the code below: n - 1 would wrap around without strains, and fill_band
  // would have no values without orders. The bands stay empty.
  if (n == 0 || permutations <= 0) return acc;

  std::mt19937_64 rng(seed);
  std::vector<size_t> order(n);
  std::vector<size_t> position(n);
  std::vector<uint8_t> held(n, 0);  // by position: the strains of the current group
  std::vector<std::vector<int64_t>> core_runs;
  std::vector<std::vector<int64_t>> pan_runs;
  for (int p = 0; p < permutations; ++p) {
    std::iota(order.begin(), order.end(), size_t{0});
    // A Fisher-Yates shuffle; the bound i + 1 lets an entry stay in place, which a uniform order
    // needs.
    for (size_t i = n - 1; i > 0; --i) std::swap(order[i], order[draw_below(rng, i + 1)]);
    for (size_t i = 0; i < n; ++i) position[order[i]] = i;

    // A group joins the pan genome at the first of its strains in this order and stays in the
    // core until the first strain without it is added.
    std::vector<int64_t> pan_starts(n + 1, 0);
    // The extra slot n is never read by the sums below. It takes the end of a group that all
    // strains hold and the start of a group without members.
    std::vector<int64_t> core_ends(n + 1, 0);
    for (PanRow row : table.rows()) {
      // The positions of the group's strains; the first absent one is the first position not
      // among them.
      size_t first_present = n;
      for (size_t k = 0; k < row.members(); ++k) {
        const size_t at = position[row.strain(k)];
        first_present = std::min(first_present, at);
        held[at] = 1;
      }
      size_t first_absent = 0;
      while (first_absent < n && held[first_absent] != 0) ++first_absent;
      // Only the flags set for this group are cleared, so held is all zero again for the next row.
      for (size_t k = 0; k < row.members(); ++k) held[position[row.strain(k)]] = 0;
      // With four strains and a group at positions 0, 1 and 3, first_present is 0 and first_absent
      // is 2: the group counts in the pan genome from step 0 and in the core at steps 0 and 1.
      ++pan_starts[first_present];
      ++core_ends[first_absent];
    }
    std::vector<int64_t> pan(n);
    std::vector<int64_t> core(n);
    int64_t pan_total = 0;
    // The core starts from all groups, and those that lack the strain at position j are taken off
    // before step j is recorded.
    int64_t core_total = static_cast<int64_t>(table.size());
    for (size_t j = 0; j < n; ++j) {
      pan_total += pan_starts[j];
      core_total -= core_ends[j];
      pan[j] = pan_total;
      core[j] = core_total;
    }
    pan_runs.push_back(std::move(pan));
    core_runs.push_back(std::move(core));
  }
  fill_band(acc.pan, pan_runs, n);
  fill_band(acc.core, core_runs, n);
  return acc;
}

}  // namespace panrbh
