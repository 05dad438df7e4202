/*
 * Runs small closures through a JobPool and checks its slot limit, its counters, what a throwing
 * job does and that one pool serves stage after stage. Jobs go in through start or start_each and
 * report through atomics captured by reference, because they run while the test thread goes on.
 * Final counts are read after wait, once the started jobs are done. Where a test needs jobs to
 * overlap, they spin on an atomic instead of relying on time.
 */
#include "core/job_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/console.h"
#include "platform/file.h"
#include "support/scratch.h"

namespace panrbh {
namespace {

// Counts how many jobs work at once.
struct Gauge {
  std::atomic<int> now{0};
  std::atomic<int> peak{0};
  std::atomic<int> finished{0};
  void enter() {
    int n = ++now;
    int p = peak.load();
    // A failed exchange loads the current peak into p, so the loop also ends when another thread
    // got higher: with n at 3 and p at 2, a peak raised to 4 meanwhile stops it.
    while (n > p && !peak.compare_exchange_weak(p, n)) {
    }
  }
  void leave() {
    --now;
    ++finished;
  }
};

TEST(JobPool, NeverMoreThanItsSlotsAtOnceAndAllFinish) {
  for (int slots : {1, 3, 5}) {
    JobPool pool(slots);
    Gauge gauge;
    const int jobs = 40;
    for (int i = 0; i < jobs; ++i) {
      pool.start([&gauge] {
        gauge.enter();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        gauge.leave();
      });
    }
    // gauge is declared after pool and so destroyed before it; without this wait, running jobs
    // could write to a gauge that is gone.
    pool.wait();
    EXPECT_EQ(gauge.finished.load(), jobs) << slots;
    EXPECT_LE(gauge.peak.load(), slots);
    EXPECT_EQ(pool.outstanding(), 0u);
  }
}

// If the pool ran the two jobs one after the other, the first would spin for ever: the failure
// shows as a hang.
TEST(JobPool, AStageWithFewerJobsThanSlotsRunsThemAllAtOnce) {
  JobPool pool(3);
  std::atomic<int> arrived{0};
  for (int i = 0; i < 2; ++i) {
    pool.start([&arrived] {
      ++arrived;
      // Each job waits for the other: this finishes only if both run at the same time.
      while (arrived.load() < 2) std::this_thread::yield();
    });
  }
  pool.wait();
  EXPECT_EQ(arrived.load(), 2);
}

TEST(JobPool, AStageWithNoJobReturnsAtOnce) {
  JobPool pool(3);
  pool.wait();
  EXPECT_EQ(pool.outstanding(), 0u);
}

TEST(JobPool, AFailingJobFreesItsSlotAndIsReported) {
  testing::ScratchDir dir;
  std::string log = dir / "log";
  platform::OutputFile file;
  ASSERT_TRUE(file.create(log).ok());
  Console console(file, file);
  // With one slot, the second job can run only if the throwing one gave its slot back.
  JobPool pool(1, &console);
  std::atomic<int> ran{0};
  pool.start([] { throw std::runtime_error("boom"); });
  pool.start([&ran] { ++ran; });
  pool.wait();
  EXPECT_EQ(ran.load(), 1);
  EXPECT_TRUE(console.failure_seen());
  EXPECT_EQ(testing::read_file(log), "Error: boom\n");
}

TEST(JobPool, IsReusedStageAfterStage) {
  JobPool pool(3);
  std::atomic<int> count{0};
  for (int stage = 0; stage < 3; ++stage) {
    for (int i = 0; i < 10; ++i) pool.start([&count] { ++count; });
    pool.wait();
    EXPECT_EQ(count.load(), 10 * (stage + 1));
  }
}

TEST(JobPool, ManyWaitingJobsAreCheap) {
  // 2,450 jobs of a 50-strain search wait at once; each is only a queued closure.
  JobPool pool(3);
  std::atomic<int> count{0};
  for (int i = 0; i < 2450; ++i) pool.start([&count] { ++count; });
  pool.wait();
  EXPECT_EQ(count.load(), 2450);
}

TEST(JobPool, ARangeRunsEachNumberOnceWithinItsSlotsAndCountsThemAllAtOnce) {
  for (int slots : {1, 3}) {
    JobPool pool(slots);
    Gauge gauge;
    const size_t jobs = 60;
    std::vector<std::atomic<int>> runs(jobs);
    std::atomic<int> single{0};
    // One plain job beside the range's 60 makes both totals 61, as the two ways of starting share
    // their counters.
    pool.start([&single] { ++single; });
    pool.start_each(jobs, [&](size_t k) {
      gauge.enter();
      ++runs[k];
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      gauge.leave();
    });
    // Every job of the range counts as started at once, so a progress report's total is whole.
    EXPECT_EQ(pool.started_total(), jobs + 1) << slots;
    pool.wait();
    for (size_t k = 0; k < jobs; ++k) EXPECT_EQ(runs[k].load(), 1) << slots << " " << k;
    EXPECT_EQ(single.load(), 1);
    EXPECT_LE(gauge.peak.load(), slots);
    EXPECT_EQ(pool.finished_total(), jobs + 1);
    EXPECT_EQ(pool.outstanding(), 0u);
  }
}

TEST(JobPool, CancellingDropsTheNumbersOfARangeNotYetTakenUp) {
  JobPool pool(1);
  std::atomic<bool> release{false};
  std::atomic<int> ran{0};
  pool.start_each(50, [&](size_t) {
    ++ran;
    while (!release.load()) std::this_thread::yield();
  });
  while (ran.load() == 0) std::this_thread::yield();
  // A job must be running by now: cancelling sooner could drop all 50 and leave ran at 0.
  pool.cancel_waiting();
  // The 49 dropped numbers count as finished at once; the spinning job becomes the 50th after its
  // release.
  EXPECT_EQ(pool.finished_total(), 49u);
  release.store(true);
  pool.wait();
  EXPECT_EQ(ran.load(), 1);
  EXPECT_EQ(pool.started_total(), 50u);
  EXPECT_EQ(pool.finished_total(), 50u);
  // The pool goes on with the next stage.
  pool.start_each(3, [&](size_t) { ++ran; });
  pool.wait();
  EXPECT_EQ(ran.load(), 4);
}

}  // namespace
}  // namespace panrbh
