/*
 * Reports how far a stage of jobs has come, from a thread of its own that sleeps until the next
 * report is due. A stage is bracketed by begin() and end(), and its figures are differences
 * against counter readings taken at begin(). The mutex guards the stage's state between the caller
 * and the thread. On a terminal one line is redrawn in place; in periodic mode each report is a
 * line of its own.
 */
#include "run/progress.h"

#include <optional>

#include "core/job_counter.h"
#include "core/notes.h"

namespace panrbh {

// A terminal is redrawn every second whatever period was asked for; otherwise a period below 1 is
// raised to 1, since zero would keep the loop spinning.
Progress::Progress(Console& console, ProgressMode mode, int period_seconds,
                   const std::atomic<bool>* stopping)
    : console_(console),
      mode_(mode),
      period_(mode == ProgressMode::Terminal ? 1 : (period_seconds < 1 ? 1 : period_seconds)),
      stopping_(stopping) {
  if (mode_ == ProgressMode::Off) return;
  if (mode_ == ProgressMode::Terminal) console_.set_status_line(this);
  thread_ = std::thread([this] { loop(); });
}

// The flag is set under the mutex so that the thread cannot miss it between its test and its wait.
// Joining comes before the wipe, or a late report could redraw the line.
Progress::~Progress() {
  if (mode_ == ProgressMode::Off) return;
  {
    std::lock_guard lock(mu_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
  wipe();
  console_.set_status_line(nullptr);
}

// The time left assumes the pace so far: 10 of 40 jobs in 20 seconds give 20 * 30 / 10 = 60
// seconds. With nothing done there is no pace, so no estimate is given.
std::string Progress::render(const std::string& stage, size_t done, size_t total, long failed,
                             std::chrono::seconds elapsed) {
  std::optional<long long> left;
  if (done > 0 && done < total) {
    left = static_cast<long long>(elapsed.count() * static_cast<double>(total - done) /
                                  static_cast<double>(done));
  }
  return notes::progress_line(stage, done, total, failed, elapsed.count(), left);
}

std::string Progress::render_stopping(const std::string& stage, size_t running,
                                      std::chrono::seconds elapsed) {
  return notes::progress_stopping(stage, running, elapsed.count());
}

// Only a pointer to the counter is kept, so it must outlive the stage.
void Progress::begin(const std::string& stage, const JobCounter& jobs) {
  if (mode_ == ProgressMode::Off) return;
  {
    std::lock_guard lock(mu_);
    active_ = true;
    stage_ = stage;
    jobs_ = &jobs;
    started_at_ = jobs.started_total();
    finished_at_ = jobs.finished_total();
    failures_at_ = console_.failures();
    since_ = std::chrono::steady_clock::now();
    // The first report comes a period in, when there is something to say.
    due_ = since_ + period_;
  }
  wake_.notify_all();
}

// The last line is composed while the stage is still active. The lock is released before wipe(),
// which takes the same mutex. A second call finds no active stage and writes nothing.
void Progress::end() {
  if (mode_ == ProgressMode::Off) return;
  std::string last;
  {
    std::lock_guard lock(mu_);
    if (!active_) return;
    if (mode_ == ProgressMode::Periodic) last = current_line();
    active_ = false;
  }
  if (mode_ == ProgressMode::Periodic) {
    write_err(last + "\n");
  } else {
    wipe();
  }
}

// Reads the stage's fields without locking, so the caller must hold mu_.
std::string Progress::current_line() {
  auto elapsed =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - since_);
  size_t total = jobs_->started_total() - started_at_;
  size_t done = jobs_->finished_total() - finished_at_;
  // Jobs dropped by a stop count as finished: what is left is the tools still running.
  if (stopping_ != nullptr && stopping_->load())
    return render_stopping(stage_, total - done, elapsed);
  return render(stage_, done, total, console_.failures() - failures_at_, elapsed);
}

void Progress::write_err(const std::string& text) {
  console_.status_text(text);
}

void Progress::wipe() {
  if (mode_ != ProgressMode::Terminal) return;
  std::lock_guard lock(mu_);
  if (shown_) {
    write_err("\r\033[K");
    shown_ = false;
  }
}

void Progress::loop() {
  std::unique_lock lock(mu_);
  while (!stop_) {
    if (active_) {
      wake_.wait_until(lock, due_);
    } else {
      wake_.wait(lock);
    }
    // Wakes also come early, from begin() or for no reason; such a wake goes back to waiting.
    if (stop_ || !active_ || std::chrono::steady_clock::now() < due_) continue;
    // Reports keep their beat; after a long stall (a suspended machine) the next is a period on.
    auto now = std::chrono::steady_clock::now();
    // With a period of 60, a report due at 100 sets the next to 160; if it is already 400, to 460,
    // so missed reports are not made up in a burst.
    due_ += period_;
    if (due_ < now) due_ = now + period_;
    std::string line = current_line();
    if (mode_ == ProgressMode::Terminal) {
      // The escape sequence clears what a longer previous line would leave behind.
      write_err("\r" + line + "\033[K");
      shown_ = true;
    } else {
      write_err(line + "\n");
    }
  }
}

}  // namespace panrbh
