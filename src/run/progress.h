// How far a stage is: jobs done of all (or, for a stage on the main flow, the items it counts,
// such as pairing files), failures so far, time spent and an estimate of the time left. On a
// terminal it is one line on standard error rewritten in place; for log files it can be a plain
// line every few seconds. It never writes to standard output.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "core/console.h"

namespace panrbh {

class JobCounter;

enum class ProgressMode { Off, Terminal, Periodic };

class Progress : public StatusLine {
 public:
  // stopping, when given, turns true once the run was asked to stop: the line then tells what the
  // run waits for instead of a time left.
  Progress(Console& console, ProgressMode mode, int period_seconds,
           const std::atomic<bool>* stopping = nullptr);
  ~Progress() override;
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // Starts reporting on a stage; the jobs that jobs counts from now on are its jobs.
  void begin(const std::string& stage, const JobCounter& jobs);
  // Stops reporting: a terminal line is wiped, a periodic report gets its final line.
  void end();
  void wipe() override;

  // "searches: 12/30 done, 1 failed, 0:45 elapsed, about 1:07 left"
  static std::string render(const std::string& stage, size_t done, size_t total, long failed,
                            std::chrono::seconds elapsed);
  // "search: stopping: waiting for 2 tools to end, 1:30 elapsed"
  static std::string render_stopping(const std::string& stage, size_t running,
                                     std::chrono::seconds elapsed);

 private:
  void loop();
  std::string current_line();
  void write_err(const std::string& text);

  Console& console_;
  const ProgressMode mode_;
  const std::chrono::seconds period_;
  const std::atomic<bool>* stopping_;

  std::mutex mu_;
  std::condition_variable wake_;
  bool active_ = false;
  bool stop_ = false;
  bool shown_ = false;  // a terminal line is on screen
  std::string stage_;
  const JobCounter* jobs_ = nullptr;
  size_t started_at_ = 0;
  size_t finished_at_ = 0;
  long failures_at_ = 0;
  std::chrono::steady_clock::time_point since_;
  std::chrono::steady_clock::time_point due_;  // of the next report
  std::thread thread_;
};

}  // namespace panrbh
