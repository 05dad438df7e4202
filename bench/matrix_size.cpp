// The size of pangenome_matrix.svg and report.html for a synthetic pan-genome (a random tree over
// the strains, groups gained on its branches and lost here and there; tests/support/clade_table.h),
// with the tree beside the matrix, and for the same table with every cell drawn at random (as
// many present cells per group, no structure: the most runs per row), the worst case for the
// file's size.
//
//   build/bench/matrix_size [strains] [groups] [seed] [folder to write both pictures into]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>

#include "core/numbers.h"
#include "platform/fs.h"
#include "run/report.h"
#include "support/clade_table.h"
#include "tree/matrix_svg.h"
#include "tree/newick.h"

int main(int argc, char** argv) {
  using namespace panrbh;
  auto arg = [&](int i, int64_t fallback) {
    return argc > i ? parse_int64(argv[i]).value_or(fallback) : fallback;
  };
  const size_t strains = static_cast<size_t>(arg(1, 500));
  const size_t groups = static_cast<size_t>(arg(2, 20000));
  const uint64_t seed = static_cast<uint64_t>(arg(3, 1));
  testing::CladeTable synthetic =
      testing::clade_table(testing::numbered_strains(strains), groups, seed);
  platform::Result<Tree> tree = parse_newick(synthetic.newick);
  if (!tree.ok()) return 1;
  midpoint_root(*tree);
  ladderize(*tree);

  auto measure = [&](const char* what, const PanTable& table, const Tree* t) {
    auto start = std::chrono::steady_clock::now();
    platform::Result<std::string> svg = pangenome_matrix_svg(table, t, "no tree");
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!svg.ok()) return false;
    if (argc > 4 &&
        !platform::replace_file(platform::join(argv[4], t ? "clades.svg" : "random.svg"), *svg)
             .ok()) {
      return false;
    }
    size_t present = 0;
    for (PanRow row : table.rows()) present += static_cast<size_t>(row.isolates());
    std::printf(
        "%-34s %zu strains x %zu groups (%zu present cells): pangenome_matrix.svg %zu "
        "bytes (%.2f MB), as a data: URI in report.html %zu bytes; drawn in %.2f s\n",
        what, table.strains.size(), table.size(), present, svg->size(),
        static_cast<double>(svg->size()) / 1e6, base64(*svg).size(), seconds);
    return true;
  };
  if (!measure("clades (tree beside the matrix)", synthetic.table, &*tree)) return 1;

  // The same present cells per group, at random strains.
  PanTable shuffled;
  shuffled.strains = synthetic.table.strains;
  std::mt19937_64 rng(seed + 1);
  for (PanRow row : synthetic.table.rows()) {
    std::vector<std::string> ids = testing::row_ids(row, shuffled.strains.size());
    std::shuffle(ids.begin(), ids.end(), rng);
    shuffled.add_row(row.label(), ids);
  }
  if (!measure("random cells (worst case)", shuffled, nullptr)) return 1;
  return 0;
}
