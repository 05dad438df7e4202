#include "core/job_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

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
    pool.wait();
    EXPECT_EQ(gauge.finished.load(), jobs) << slots;
    EXPECT_LE(gauge.peak.load(), slots);
    EXPECT_EQ(pool.outstanding(), 0u);
  }
}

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

}  // namespace
}  // namespace panrbh
