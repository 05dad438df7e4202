/*
 * Runs queued closures on worker threads that are created as jobs arrive, up to the slot count.
 * One mutex guards the queue, the counters and the stopping flag. Starting a job adds to
 * outstanding_ and signals work_ready_; a worker takes a job under the lock, runs it with the lock
 * released, then counts it finished. Whoever brings outstanding_ to zero, a worker or
 * cancel_waiting(), signals all_done_ for wait().
 */
#include "core/job_pool.h"

#include <exception>
#include <string>

#include "core/console.h"
#include "core/messages.h"

namespace panrbh {

JobPool::JobPool(int slots, Console* console) : slots_(slots < 1 ? 1 : slots), console_(console) {}

// Workers leave only once the queue is empty, so destruction still runs every queued job; calling
// cancel_waiting() first drops them instead.
JobPool::~JobPool() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  work_ready_.notify_all();
  for (std::thread& t : workers_) t.join();
}

void JobPool::start(std::function<void()> job) {
  {
    std::lock_guard lock(mu_);
    ++outstanding_;
    ++started_total_;
    Entry entry;
    entry.one = std::move(job);
    queue_.push_back(std::move(entry));
    add_workers();
  }
  work_ready_.notify_one();
}

void JobPool::start_each(size_t count, std::function<void(size_t)> job) {
  if (count == 0) return;
  {
    std::lock_guard lock(mu_);
    outstanding_ += count;
    started_total_ += count;
    Entry entry;
    entry.each = std::make_shared<const std::function<void(size_t)>>(std::move(job));
    entry.end = count;
    queue_.push_back(std::move(entry));
    add_workers();
  }
  work_ready_.notify_all();
}

void JobPool::add_workers() {
  // A slot is a worker thread; they are made on first need and then kept for the whole run.
  while (workers_.size() < static_cast<size_t>(slots_) && workers_.size() < outstanding_) {
    workers_.emplace_back([this] { worker(); });
  }
}

void JobPool::wait() {
  std::unique_lock lock(mu_);
  all_done_.wait(lock, [this] { return outstanding_ == 0; });
}

size_t JobPool::outstanding() const {
  std::lock_guard lock(mu_);
  return outstanding_;
}

size_t JobPool::started_total() const {
  std::lock_guard lock(mu_);
  return started_total_;
}

size_t JobPool::finished_total() const {
  std::lock_guard lock(mu_);
  return finished_total_;
}

void JobPool::cancel_waiting() {
  // Declared outside the locked block so that the dropped closures, and whatever they captured,
  // are destroyed after the mutex is released.
  std::deque<Entry> dropped;
  bool last;
  {
    std::lock_guard lock(mu_);
    dropped.swap(queue_);
    size_t jobs = 0;
    // A partly taken range counts only its rest: next 2 and end 5 give three jobs.
    for (const Entry& entry : dropped) jobs += entry.waiting();
    outstanding_ -= jobs;
    finished_total_ += jobs;
    last = outstanding_ == 0;
  }
  if (last) all_done_.notify_all();
}

void JobPool::worker() {
  while (true) {
    std::function<void()> one;
    std::shared_ptr<const std::function<void(size_t)>> each;
    size_t k = 0;
    {
      std::unique_lock lock(mu_);
      work_ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, nothing left
      Entry& entry = queue_.front();
      if (entry.each) {
        // A range stays queued until its last job is taken.
        each = entry.each;
        // The entry may be destroyed by pop_front() just below, so the shared pointer and the
        // number are copied out first; the closure then lives until the last worker using it lets
        // go.
        k = entry.next++;
        if (entry.next == entry.end) queue_.pop_front();
      } else {
        one = std::move(entry.one);
        queue_.pop_front();
      }
    }
    // The slot is this thread: it is free again however the job ends.
    try {
      if (each) {
        (*each)(k);
      } else {
        one();
      }
    } catch (const std::exception& e) {
      if (console_ != nullptr) console_->fail(std::string(kTagError) + " " + e.what());
    } catch (...) {
      if (console_ != nullptr) console_->fail(std::string(kTagError) + " unknown failure in a job");
    }
    // Release the job's own arguments before it counts as finished.
    one = nullptr;
    each.reset();
    bool last;
    {
      std::lock_guard lock(mu_);
      ++finished_total_;
      last = --outstanding_ == 0;
    }
    if (last) all_done_.notify_all();
  }
}

}  // namespace panrbh
