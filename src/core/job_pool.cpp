#include "core/job_pool.h"

#include <exception>
#include <string>

#include "core/console.h"
#include "core/messages.h"

namespace panrbh {

JobPool::JobPool(int slots, Console* console) : slots_(slots < 1 ? 1 : slots), console_(console) {}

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
    queue_.push_back(std::move(job));
    // A slot is a worker thread; they are made on first need and then kept for the whole run.
    if (workers_.size() < static_cast<size_t>(slots_) && workers_.size() < outstanding_) {
      workers_.emplace_back([this] { worker(); });
    }
  }
  work_ready_.notify_one();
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
  std::deque<std::function<void()>> dropped;
  bool last;
  {
    std::lock_guard lock(mu_);
    dropped.swap(queue_);
    outstanding_ -= dropped.size();
    finished_total_ += dropped.size();
    last = outstanding_ == 0;
  }
  if (last) all_done_.notify_all();
}

void JobPool::worker() {
  while (true) {
    std::function<void()> job;
    {
      std::unique_lock lock(mu_);
      work_ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, nothing left
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    // The slot is this thread: it is free again however the job ends.
    try {
      job();
    } catch (const std::exception& e) {
      if (console_ != nullptr) console_->fail(std::string(kTagError) + " " + e.what());
    } catch (...) {
      if (console_ != nullptr) console_->fail(std::string(kTagError) + " unknown failure in a job");
    }
    job = nullptr;  // release the job's own arguments before it counts as finished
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
