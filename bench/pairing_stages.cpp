// Times the length table, the best-hit filter and the pairing stage on synthetic hit tables,
// against `cat` reading the same input files to /dev/null, side by side in one run.
//
//   pairing_stages <scratch-parent> [strains=50] [proteins=3000] [repetitions=5] [keep]
//
// The data goes to a fresh folder under <scratch-parent>, which is removed at the end unless the
// fifth argument is "keep".
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/layout.h"
#include "core/numbers.h"
#include "core/run_folders.h"
#include "pairing/filter1.h"
#include "pairing/filter2.h"
#include "pairing/lengths.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/system.h"
#include "support/run_rig.h"
#include "synth/pairing_data.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Sorts a copy and averages the two middle values when the count is even: 1, 2, 4, 8 gives (2 + 4)
// / 2 = 3. The vector must not be empty, since n / 2 - 1 would wrap around at n = 0.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// An absent argument takes the fallback, but a bad one ends the program with status 2 instead of
// being replaced. Zero is refused too, which guarantees at least one repetition and so a filled
// vector for median.
int arg_or(int argc, char** argv, int i, int fallback) {
  if (argc <= i) return fallback;
  auto v = panrbh::parse_int64(argv[i]);
  if (!v || *v < 1) {
    std::fprintf(stderr, "argument %d must be a positive whole number\n", i);
    std::exit(2);
  }
  return static_cast<int>(*v);
}

// Wall-clock seconds per stage. The total is the sum of the three spans, so the setup of the rig
// before them is not in it.
struct StageTimes {
  double length = 0, filter = 0, pairing = 0;
  double total() const { return length + filter + pairing; }
};

// Runs the three stages once in the run folder.
StageTimes time_stages(const panrbh::Options& options, const std::vector<std::string>& entries,
                       const std::string& run_dir) {
  // A new rig for each call, so no plan, pool or console state carries over from one repetition to
  // the next. The folder on disk is the same each time.
  panrbh::testing::RunRig rig(options, nullptr, run_dir);
  for (const std::string& entry : entries) rig.add_entry(entry);
  const panrbh::RunPlan& plan = rig.plan();
  panrbh::Console& console = rig.console();
  StageTimes t;
  Clock::time_point start = Clock::now();
  std::optional<panrbh::LengthTable> lenmaps = panrbh::length_stage(plan, console);
  // Without the length table the filter has nothing to work from, so the benchmark stops here.
  if (!lenmaps) std::exit(1);
  t.length = seconds_since(start);
  start = Clock::now();
  // Starts from all pairs of strains; the result tells the pairing stage which pairs to work on,
  // so the three stages must run in this order.
  const panrbh::PairsMade best_hits = panrbh::filter_stage(
      plan, *lenmaps, rig.pool(), console, panrbh::PairsMade::all(plan.strain_count()));
  t.filter = seconds_since(start);
  start = Clock::now();
  // Inside the timed span, so making the folder counts as pairing time.
  panrbh::make_run_folder(console, panrbh::kFilter2Dir);
  panrbh::pairing_stage(plan, console, best_hits);
  t.pairing = seconds_since(start);
  // One check after the last stage covers all three, since they share the console. Times from a
  // failed run are never returned, as they would spoil the ratios.
  if (console.failure_seen()) {
    std::fprintf(stderr, "the stages reported failures:\n%s", rig.out().c_str());
    std::exit(1);
  }
  return t;
}

// Measures the whole life of the process, its start included, and gives up on a failed cat, whose
// time would mean nothing.
double time_cat(panrbh::platform::ProcessRunner& runner, const std::vector<std::string>& argv) {
  Clock::time_point start = Clock::now();
  panrbh::platform::ProcessOutcome outcome = runner.run(argv);
  double t = seconds_since(start);
  if (!outcome.ok()) {
    std::fprintf(stderr, "cat: %s\n", outcome.error_text().c_str());
    std::exit(1);
  }
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: %s <scratch-parent> [strains=50] [proteins=3000] [repetitions=5] [keep]\n",
                 argv[0]);
    return 2;
  }
  panrbh::synth::PairingDataShape shape;
  shape.strains = arg_or(argc, argv, 2, 50);
  shape.proteins = arg_or(argc, argv, 3, 3000);
  int reps = arg_or(argc, argv, 4, 5);

  // mkdtemp overwrites the six X's in place, so it needs the writable buffer of templ, which
  // afterwards holds the name of the folder made.
  std::string templ = std::string(argv[1]) + "/pairing-bench-XXXXXX";
  if (mkdtemp(templ.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  // Made absolute before the working folder changes below; a relative root would then point
  // elsewhere.
  const std::filesystem::path root = std::filesystem::absolute(templ);
  const std::string input = (root / "in").string();
  const std::string run = (root / "run").string();
  std::filesystem::create_directories(input);
  std::filesystem::create_directories(run + "/" + panrbh::kBlastoutDir);

  Clock::time_point gen_start = Clock::now();
  panrbh::synth::PairingDataStats stats =
      panrbh::synth::write_pairing_data(shape, input, run + "/" + panrbh::kBlastoutDir);
  std::printf(
      "data: %d strains x %d proteins, %d hit tables, %.1f MB of tables (%llu lines), "
      "%.1f MB of FASTA, made in %.1f s\n",
      shape.strains, shape.proteins, stats.tables, stats.table_bytes / 1e6,
      static_cast<unsigned long long>(stats.table_lines), stats.fasta_bytes / 1e6,
      seconds_since(gen_start));

  // The folder constants used from here on are relative names, so the hit tables and pairing files
  // are found only from inside the run folder.
  std::filesystem::current_path(run);
  panrbh::Options options = panrbh::testing::rig_options(input);
  std::vector<std::string> entries;
  std::vector<std::string> strains;
  // One command line for a single cat: first every FASTA file, then every hit table, the same
  // input files that the stages work from.
  std::vector<std::string> cat_argv = {"cat"};
  for (int s = 0; s < shape.strains; ++s) {
    strains.push_back(panrbh::synth::synth_strain_name(s));
    entries.push_back(strains.back() + ".fasta");
    cat_argv.push_back(panrbh::input_path(input, entries.back()));
  }
  for (const std::string& name : panrbh::platform::list_dir(panrbh::kBlastoutDir).value()) {
    cat_argv.push_back(panrbh::platform::join(panrbh::kBlastoutDir, name));
  }

  panrbh::platform::SystemRunner runner;
  // One round of each first, so that both read from a warm page cache.
  time_cat(runner, cat_argv);
  time_stages(options, entries, run);

  std::vector<double> ratios;
  std::vector<double> cpu_ratios;
  std::printf("%-4s %9s %9s %9s %9s %9s %7s %9s %9s %7s\n", "rep", "length s", "filter s",
              "pairing s", "stages s", "cat s", "ratio", "cpu ours", "cpu cat", "ratio");
  for (int r = 0; r < reps; ++r) {
    // Alternate which goes first, so neither always follows the other's cache footprint.
    StageTimes st;
    double cat_s = 0, our_cpu = 0, cat_cpu = 0;
    auto run_stages = [&] {
      // The stages run inside this process, so their CPU time is under self; cat is a child
      // process, so run_cat reads children instead. Mixing the two would charge one side for the
      // other's work.
      double c0 = panrbh::platform::cpu_times().self;
      st = time_stages(options, entries, run);
      our_cpu = panrbh::platform::cpu_times().self - c0;
    };
    auto run_cat = [&] {
      double c0 = panrbh::platform::cpu_times().children;
      cat_s = time_cat(runner, cat_argv);
      cat_cpu = panrbh::platform::cpu_times().children - c0;
    };
    if (r % 2 == 0) {
      run_stages();
      run_cat();
    } else {
      run_cat();
      run_stages();
    }
    // The two ratios do not cover quite the same work: the wall-clock one leaves out the rig's
    // setup, while the CPU one spans the whole time_stages call.
    ratios.push_back(st.total() / cat_s);
    cpu_ratios.push_back(our_cpu / cat_cpu);
    std::printf("%-4d %9.3f %9.3f %9.3f %9.3f %9.3f %7.2f %9.3f %9.3f %7.2f\n", r + 1, st.length,
                st.filter, st.pairing, st.total(), cat_s, ratios.back(), our_cpu, cat_cpu,
                cpu_ratios.back());
  }
  // Must come before the working folder changes again, because the name is relative to the run
  // folder.
  size_t pairing_files = panrbh::platform::list_dir(panrbh::kFilter2Dir).value().size();

  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("pairing files: %zu\n", pairing_files);
  std::printf("median ratio stages/cat, wall clock: %.2f (goal <= 3)\n", median(ratios));
  std::printf("median ratio stages/cat, CPU time:   %.2f\n", median(cpu_ratios));
  // The peak since the process began, so generating the data and the warm-up round count too.
  // Linux gives it in KiB.
  std::printf("peak RSS of this process: %.1f MB\n", usage.ru_maxrss / 1024.0);

  std::filesystem::current_path(argv[1]);
  // Only the fifth argument is looked at, so strains, proteins and repetitions have to be given
  // before the word.
  if (argc > 5 && std::string(argv[5]) == "keep") {
    std::printf("kept: %s\n", root.c_str());
  } else {
    std::filesystem::remove_all(root);
  }
  return 0;
}
