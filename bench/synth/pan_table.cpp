/*
 * Draws the member strains of every group, files the groups by strain count and then prints them
 * as one tab-separated text. Nothing is printed until all groups exist, because rows are ordered
 * by count and not by the order of drawing.
 */
#include "synth/pan_table.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <numeric>
#include <random>
#include <vector>

#include "core/pg_table.h"

namespace panrbh::synth {

namespace {

std::string strain(int s) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "S%03d", s + 1);
  return buf;
}

}  // namespace

std::string pan_table_text(const PanTableShape& shape) {
  const int n = std::max(shape.strains, 1);
  std::mt19937_64 rng(shape.seed);
  // Weight of a strain count k among the accessory groups: high at 1 and at n-1.
  std::vector<double> weights;
  // For n = 4 the weights of 1, 2 and 3 strains are about 1.12, 0.68 and 0.68.
  for (int k = 1; k < n; ++k) weights.push_back(1.0 / k + 0.35 / (n - k));
  std::discrete_distribution<int> pick(weights.begin(), weights.end());

  std::map<int, std::vector<std::vector<int>>, std::greater<>> by_count;
  std::vector<int> all(static_cast<size_t>(n));
  std::iota(all.begin(), all.end(), 0);
  for (int64_t g = 0; g < shape.core; ++g) by_count[n].push_back(all);
  for (int64_t g = 0; g < shape.accessory && n > 1; ++g) {
    // pick returns an index from 0, while strain counts start at 1.
    int k = pick(rng) + 1;
    std::vector<int> members = all;
    std::shuffle(members.begin(), members.end(), rng);
    members.resize(static_cast<size_t>(k));
    // The row loop below walks the strains upwards with one cursor, so unsorted members would be
    // missed.
    std::sort(members.begin(), members.end());
    by_count[k].push_back(members);
  }

  std::string out = "UID\t";
  for (int s = 0; s < n; ++s) out += strain(s) + "\t";
  out += "\n";
  int64_t protein = 0;
  for (const auto& [count, groups] : by_count) {
    // Group numbers restart for each count, whereas protein numbers run on through the whole table
    // and stay unique.
    int64_t number = 0;
    for (const std::vector<int>& members : groups) {
      out += group_label(count, ++number) + "\t";
      size_t m = 0;
      for (int s = 0; s < n; ++s) {
        if (m < members.size() && members[m] == s) {
          out += strain(s) + "_" + std::to_string(++protein) + "\t";
          ++m;
        } else {
          out += "-\t";
        }
      }
      out += "\n";
    }
  }
  return out;
}

}  // namespace panrbh::synth
