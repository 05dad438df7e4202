#include "support/clade_table.h"

#include <algorithm>
#include <cstdio>
#include <random>

#include "tree/newick.h"

namespace panrbh::testing {

std::vector<std::string> numbered_strains(size_t n) {
  std::vector<std::string> names;
  for (size_t s = 0; s < n; ++s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "S%03zu", s + 1);
    names.emplace_back(buf);
  }
  return names;
}

CladeTable clade_table(const std::vector<std::string>& strains, size_t groups, uint64_t seed) {
  const size_t n = strains.size();
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> unit(0, 1);
  // Random joins of two clades until one is left: each clade's text and its strains.
  struct Clade {
    std::string text;
    std::vector<size_t> leaves;
  };
  std::vector<Clade> open;
  std::vector<std::vector<size_t>> clades;  // every clade ever formed, the leaves too
  for (size_t s = 0; s < n; ++s) {
    open.push_back({newick_label(strains[s]), {s}});
    clades.push_back({s});
  }
  auto length = [&] { return std::to_string(0.002 + 0.05 * unit(rng)); };
  while (open.size() > 1) {
    const size_t a = rng() % open.size();
    Clade first = std::move(open[a]);
    open.erase(open.begin() + static_cast<std::ptrdiff_t>(a));
    const size_t b = rng() % open.size();
    Clade second = std::move(open[b]);
    open.erase(open.begin() + static_cast<std::ptrdiff_t>(b));
    Clade joined{"(" + first.text + ":" + length() + "," + second.text + ":" + length() + ")",
                 first.leaves};
    joined.leaves.insert(joined.leaves.end(), second.leaves.begin(), second.leaves.end());
    clades.push_back(joined.leaves);
    open.push_back(std::move(joined));
  }
  CladeTable out;
  out.newick = n > 0 ? open.front().text + ";\n" : ";\n";

  // Per group, the strains that hold it: a sixth the core (now and then lost by one strain), the
  // rest gained on a random branch and lost by a tenth of the strains below it (but the first).
  std::vector<std::vector<bool>> held;
  for (size_t g = 0; g < groups && n > 0; ++g) {
    std::vector<bool> h(n, false);
    if (g < groups / 6) {
      h.assign(n, true);
      if (unit(rng) < 0.3) h[rng() % n] = false;
    } else {
      const std::vector<size_t>& clade = clades[rng() % clades.size()];
      for (size_t s : clade) h[s] = unit(rng) >= 0.1;
      h[clade.front()] = true;  // a group lost by all its strains would be no group
    }
    held.push_back(std::move(h));
  }
  std::stable_sort(held.begin(), held.end(), [](const auto& a, const auto& b) {
    return std::count(a.begin(), a.end(), true) > std::count(b.begin(), b.end(), true);
  });
  out.table.strains = strains;
  int64_t last_count = -1;
  int64_t number = 0;
  size_t protein = 0;
  for (const std::vector<bool>& h : held) {
    const int64_t count = std::count(h.begin(), h.end(), true);
    number = count == last_count ? number + 1 : 1;
    last_count = count;
    std::vector<std::string> ids;
    for (size_t s = 0; s < n; ++s) {
      ids.push_back(h[s] ? "p" + std::to_string(++protein) : std::string());
    }
    out.table.add_row(group_label(count, number), ids);
  }
  return out;
}

std::vector<std::string> row_ids(PanRow row, size_t strains) {
  std::vector<std::string> ids(strains);
  for (size_t k = 0; k < row.members(); ++k) ids[row.strain(k)] = std::string(row.id(k));
  return ids;
}

std::string pan_table_text(const PanTable& table) {
  std::string text = "UID\t";
  for (const std::string& s : table.strains) text += s + "\t";
  text += "\n";
  for (PanRow row : table.rows()) {
    text += std::string(row.label()) + "\t";
    for (const std::string& id : row_ids(row, table.strains.size())) {
      text += (id.empty() ? "-" : id) + "\t";
    }
    text += "\n";
  }
  return text;
}

}  // namespace panrbh::testing
