// Grouping benchmark: gene-group rows, singleton rows and the regrouped table over synthetic
// pairing files, and the literal per-combination procedure against the real grouping on a smaller
// set of strains.
//
//   grouping <scratch-dir> [strains=100] [proteins=4000] [runs=3] [model-strains=16]
//            [model-proteins=4000]
#include "grouping/grouping.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/layout.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/pg_table.h"
#include "core/writer.h"
#include "finish/regroup.h"
#include "grouping/reference_model.h"
#include "support/run_rig.h"
#include "synth/pan_genome.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double seconds_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

// CPU seconds of this process so far, user and system.
double cpu_seconds() {
  // Covers all threads of the process, so the difference of two readings can exceed the wall-clock
  // time between them.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// ru_maxrss is in KiB on Linux, hence the division. It is a high-water mark for the whole life of
// the process and never falls, so a later reading also covers whatever ran before it.
long peak_rss_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A run folder whose filter2 holds hard links to the generated pairing files: the grouping
// replaces them by rename, which leaves the generated originals as they were.
fs::path fresh_run_folder(const fs::path& data, const std::string& name) {
  fs::path run = data / name;
  // Clears what an earlier run left under the same name, because create_hard_link fails when the
  // target exists. The run folder lies inside data, which keeps links and originals on one file
  // system, as hard links require.
  fs::remove_all(run);
  fs::create_directories(run / "filter2");
  for (const auto& entry : fs::directory_iterator(data / "filter2")) {
    fs::create_hard_link(entry.path(), run / "filter2" / entry.path().filename());
  }
  return run;
}

// Wall-clock seconds, except grouping_cpu, which is the CPU time spent over the same span as
// grouping.
struct Timing {
  double grouping = 0;  // gene groups, pairing files and singleton rows
  double grouping_cpu = 0;
  double regroup = 0;
};

// Runs the real stages once in a fresh folder under data and times them; building the folder, the
// rig and the table header stays outside the clock. With regroup false that field stays 0. If
// table is given, it receives the table's text before the folder is deleted.
Timing run_real(const fs::path& data, const panrbh::synth::PanGenomeFiles& files,
                const std::string& name, bool regroup, std::string* table = nullptr) {
  fs::path run = fresh_run_folder(data, name);
  panrbh::Options options = panrbh::testing::rig_options((data / "in").string(), 1);
  options.identity_text = "30";
  options.coverage_text = "50";
  Timing t;
  {
    // The rig lives only in this block, so it is gone before the folder is read back and removed
    // below.
    panrbh::testing::RunRig rig(options, nullptr, run.string());
    for (const std::string& entry : files.files) rig.add_entry(entry);
    const panrbh::RunPlan& plan = rig.plan();
    {
      // The table where the finishing stage reads it: under the staging folder.
      fs::create_directories(run / plan.staging_dir);
      // The writer has a block of its own, so it is closed and destroyed before regroupPG starts.
      panrbh::BufferedWriter PGfile(rig.console(), panrbh::kTagWriteTable,
                                    panrbh::BufferedWriter::kTableBlockBytes);
      if (!PGfile.create(plan.pg_table_staged).ok()) std::exit(1);
      panrbh::writePGheader(PGfile, plan.PGfirstline);
      auto start = Clock::now();
      const double cpu = cpu_seconds();
      panrbh::grouping_stage(plan, PGfile, rig.console());
      // Closed before the clock is read, so the cost of finishing the table counts as grouping
      // time.
      PGfile.close();
      t.grouping = seconds_since(start);
      t.grouping_cpu = cpu_seconds() - cpu;
    }
    if (regroup) {
      auto start = Clock::now();
      panrbh::regroupPG(plan, rig.console());
      t.regroup = seconds_since(start);
    }
  }
  if (table != nullptr) *table = slurp(run / ".panrbh" / "tables" / "PG.tab.txt");
  fs::remove_all(run);
  return t;
}

// The fallback stands in only for an absent argument; one that is given goes through
// int64_or_zero, whatever it holds.
int arg_or(int argc, char** argv, int i, int fallback) {
  return argc > i ? static_cast<int>(panrbh::int64_or_zero(argv[i])) : fallback;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: grouping <scratch-dir> [strains] [proteins] [runs] [model-strains] "
                 "[model-proteins]\n");
    return 2;
  }
  const fs::path scratch = fs::absolute(argv[1]);
  const int strains = arg_or(argc, argv, 2, 100);
  const int proteins = arg_or(argc, argv, 3, 4000);
  // At least one run, because the median below indexes its vector and an empty one has no element
  // to give.
  const int runs = std::max(1, arg_or(argc, argv, 4, 3));
  const int model_strains = arg_or(argc, argv, 5, 16);
  const int model_proteins = arg_or(argc, argv, 6, 4000);

  // The full-size data set.
  fs::path big = scratch / "big";
  fs::remove_all(big);
  fs::create_directories(big);
  auto start = Clock::now();
  panrbh::synth::PanGenomeShape shape;
  shape.strains = strains;
  shape.proteins = proteins;
  // Generated once and shared by all the runs: each links these pairing files into its own folder.
  panrbh::synth::PanGenomeFiles files = panrbh::synth::write_pan_genome(big.string(), shape);
  std::printf(
      "data: %d strains x %d proteins, %llu pair lines, %.0f MiB of pairing files (%.1f s)\n",
      strains, proteins, static_cast<unsigned long long>(files.pair_lines),
      files.pairing_bytes / 1048576.0, seconds_since(start));
  // A baseline for the later figures: generating the data has already raised the peak, so the runs
  // show up only where they go above it.
  std::printf("peak RSS before the runs: %ld MiB\n", peak_rss_mib());

  std::vector<double> totals, groupings, grouping_cpus, regroups;
  for (int r = 0; r < runs; ++r) {
    Timing t = run_real(big, files, "run", true);
    groupings.push_back(t.grouping);
    grouping_cpus.push_back(t.grouping_cpu);
    regroups.push_back(t.regroup);
    totals.push_back(t.grouping + t.regroup);
    std::printf(
        "run %d: grouping + singletons %.2f s (%.2f CPU s), regroup %.2f s, total %.2f s, "
        "peak RSS so far %ld MiB\n",
        r + 1, t.grouping, t.grouping_cpu, t.regroup, t.grouping + t.regroup, peak_rss_mib());
    // Shows each run as it ends, even when stdout is a pipe or file and would otherwise be
    // buffered.
    std::fflush(stdout);
  }
  // Sorts its own copy, so the caller's vector keeps the order of the runs. An even count gives
  // the upper of the two middle values: of four runs, v[2], the third smallest.
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  // Each column has its own median, possibly from different runs, so the total need not equal
  // grouping plus regroup.
  std::printf(
      "median over %d runs: grouping + singletons %.2f s (%.2f CPU s), regroup %.2f s, "
      "total %.2f s\n",
      runs, median(groupings), median(grouping_cpus), median(regroups), median(totals));
  std::printf("peak RSS: %ld MiB\n", peak_rss_mib());
  fs::remove_all(big);

  // A single strain has no pair to compare, so a model-strains value below 2 skips the comparison
  // and ends with success.
  if (model_strains < 2) return 0;
  // The literal procedure against the real grouping (regrouped table left out: the model does not
  // build it).
  fs::path small = scratch / "small";
  fs::remove_all(small);
  fs::create_directories(small);
  shape.strains = model_strains;
  shape.proteins = model_proteins;
  panrbh::synth::PanGenomeFiles few = panrbh::synth::write_pan_genome(small.string(), shape);
  panrbh::testing::ModelInput input;
  input.strains = few.strains;
  // Gives the model the same FASTA and pairing files as the real run, held in memory so that its
  // time includes no reading. Each pair is entered once with i < j: 16 strains make 16 * 15 / 2 =
  // 120 pairing files.
  for (int i = 0; i < model_strains; ++i) {
    input.fasta.push_back(slurp(small / "in" / few.files[i]));
    for (int j = i + 1; j < model_strains; ++j) {
      input.pairing[{i, j}] =
          slurp(small / "filter2" / panrbh::pairing_file_name(few.strains[i], few.strains[j]));
    }
  }
  std::string real_table;
  Timing real = run_real(small, few, "run", false, &real_table);
  start = Clock::now();
  panrbh::testing::ModelOutput model = panrbh::testing::run_reference_model(input);
  double model_seconds = seconds_since(start);
  std::printf(
      "%d strains x %d proteins: literal procedure %.2f s, real grouping %.3f s, "
      "ratio %.0f, tables %s\n",
      model_strains, model_proteins, model_seconds, real.grouping, model_seconds / real.grouping,
      model.table == real_table ? "identical" : "DIFFER");
  fs::remove_all(small);
  // The exit status depends on the tables alone: 1 if they differ by even one byte, however the
  // times turn out.
  return model.table == real_table ? 0 : 1;
}
