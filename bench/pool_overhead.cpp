// The job pool's cost: 2,450 starts of a trivial tool (/bin/true) through the pool with three
// slots, against the same 2,450 starts made by three plain shell loops side by side. Both are
// timed alternately in one run; the median ratio is what to quote.
//
//   build/bench/pool_overhead [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "core/job_pool.h"
#include "core/numbers.h"
#include "platform/process.h"

namespace {

constexpr int kJobs = 2450;  // the searches of 50 strains
constexpr int kSlots = 3;

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double run_pool() {
  panrbh::platform::SystemRunner runner;
  panrbh::JobPool pool(kSlots);
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kJobs; ++i) {
    pool.start([&runner] { runner.run({"/bin/true"}); });
  }
  pool.wait();
  return seconds_since(start);
}

double run_shell_loops() {
  // Three loops of about kJobs / 3 starts each, run at the same time by one shell.
  std::string per = std::to_string(kJobs / kSlots);
  std::string loop = "i=0; while [ $i -lt " + per + " ]; do /bin/true; i=$((i+1)); done";
  std::string script = "(" + loop + ") & (" + loop + ") & (" + loop + ") & wait";
  panrbh::platform::SystemRunner runner;
  auto start = std::chrono::steady_clock::now();
  runner.run({"/bin/sh", "-c", script});
  return seconds_since(start);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 5;
  if (argc > 1) rounds = static_cast<int>(panrbh::parse_int64(argv[1]).value_or(5));
  std::vector<double> pool, shell, ratio;
  run_pool();  // warm-up
  for (int r = 0; r < rounds; ++r) {
    double p = run_pool();
    double s = run_shell_loops();
    pool.push_back(p);
    shell.push_back(s);
    ratio.push_back(p / s);
    std::printf("round %d: pool %.3f s, shell loops %.3f s, ratio %.3f\n", r + 1, p, s, p / s);
  }
  std::printf(
      "median: pool %.3f s, shell loops %.3f s, ratio pool/shell %.3f (%d starts, %d slots)\n",
      median(pool), median(shell), median(ratio), kJobs, kSlots);
  return 0;
}
