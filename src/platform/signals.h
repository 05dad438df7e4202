// Ctrl-C and termination requests. The signals are blocked in every thread of the run and taken
// by one watcher thread, which calls back on the first and again on a second request.
#pragma once

#include <functional>
#include <thread>

namespace panrbh::platform {

class InterruptWatcher {
 public:
  // on_signal(sig, count) runs on the watcher thread for each SIGINT or SIGTERM; count is 1 for
  // the first request.
  using Handler = std::function<void(int sig, int count)>;

  // Blocks SIGINT and SIGTERM in the calling thread (and so in every thread it starts later);
  // make it before any other thread.
  explicit InterruptWatcher(Handler on_signal);
  ~InterruptWatcher();
  InterruptWatcher(const InterruptWatcher&) = delete;
  InterruptWatcher& operator=(const InterruptWatcher&) = delete;

 private:
  Handler on_signal_;
  int count_ = 0;
  std::thread thread_;
};

}  // namespace panrbh::platform
