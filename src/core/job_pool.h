// The bounded job pool: a stage starts all its jobs at once, at most `slots` of them work at any
// moment, and the stage waits until every job it started has finished. A waiting job is only a
// queued closure, or a number of a queued range of them: it holds no thread, no process and no
// open file until a slot takes it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/job_counter.h"

namespace panrbh {

class Console;

class JobPool : public JobCounter {
 public:
  static constexpr int kDefaultSlots = 3;

  // console receives a failure line for a job that throws; it may be null.
  explicit JobPool(int slots = kDefaultSlots, Console* console = nullptr);
  ~JobPool();
  JobPool(const JobPool&) = delete;
  JobPool& operator=(const JobPool&) = delete;

  // Starts a job: it is counted before it is queued, so a wait() that follows cannot miss it.
  void start(std::function<void()> job);
  // Starts count jobs at once, job(0) to job(count - 1), each taken up in its turn as a slot
  // frees: they are counted as one start() each, and wait for their slots as one queued entry.
  void start_each(size_t count, std::function<void(size_t)> job);
  // Blocks until every started job has finished.
  void wait();

  int slots() const { return slots_; }
  // Jobs started and not yet finished.
  size_t outstanding() const;
  // Jobs started, and jobs finished, since the pool was made (for progress reports).
  size_t started_total() const override;
  size_t finished_total() const override;
  // Drops every job that has not taken a slot yet (they count as finished); running jobs go on.
  void cancel_waiting();

 private:
  // A queued entry: one job, or the jobs [next, end) of a range.
  struct Entry {
    std::function<void()> one;
    std::shared_ptr<const std::function<void(size_t)>> each;
    size_t next = 0;
    size_t end = 0;
    size_t waiting() const { return each ? end - next : 1; }
  };

  void worker();
  // Called with the lock held after jobs were queued: makes the slots they need.
  void add_workers();

  const int slots_;
  Console* console_;
  mutable std::mutex mu_;
  std::condition_variable work_ready_;
  std::condition_variable all_done_;
  std::deque<Entry> queue_;
  size_t outstanding_ = 0;
  size_t started_total_ = 0;
  size_t finished_total_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace panrbh
