// The cost of the extra outputs: write_extras on a synthetic regrouped table of the given size,
// run in the given folder (left there for inspection), timed over a few rounds.
//
//   build/bench/extras_write <folder> [strains] [core] [accessory] [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/numbers.h"
#include "finish/extras.h"
#include "platform/fs.h"
#include "support/run_rig.h"
#include "synth/pan_table.h"

int main(int argc, char** argv) {
  using namespace panrbh;
  if (argc < 2) {
    std::fprintf(stderr, "usage: extras_write <folder> [strains] [core] [accessory] [rounds]\n");
    return 2;
  }
  auto arg = [&](int i, int64_t fallback) {
    return argc > i ? parse_int64(argv[i]).value_or(fallback) : fallback;
  };
  synth::PanTableShape shape;
  shape.strains = static_cast<int>(arg(2, 4));
  shape.core = arg(3, 480);
  shape.accessory = arg(4, 200);
  const int64_t rounds = arg(5, 3);

  const std::string folder = argv[1];
  if (!platform::make_dirs(folder).ok()) return 1;
  // No strain files: the groups go unannotated.
  testing::RunRig rig(testing::rig_options("no-such-input", 1), nullptr, folder);
  const RunPlan& plan = rig.plan();
  const std::string text = synth::pan_table_text(shape);
  if (!platform::replace_file(plan.regrouped_table_path, text).ok()) return 1;
  Console& console = rig.console();
  std::vector<double> times;
  for (int64_t r = 0; r < rounds; ++r) {
    auto start = std::chrono::steady_clock::now();
    write_extras(plan, console);
    times.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  std::printf("strains %d, groups %lld, table %zu bytes: write_extras median %.3f s over %lld\n",
              shape.strains, static_cast<long long>(shape.core + shape.accessory), text.size(),
              times[times.size() / 2], static_cast<long long>(rounds));
  return console.failure_seen() ? 1 : 0;
}
