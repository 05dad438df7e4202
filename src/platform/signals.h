// Ctrl-C and termination requests. The requests are taken by one watcher thread, which calls back
// on the first and again on every later request; on POSIX the signals are blocked in every thread
// of the run so that only the watcher takes them.
#pragma once

#include <functional>
#include <thread>

namespace panrbh::platform {

// What asked the run to stop, and the exit status that tells the caller so.
struct StopRequest {
  const char* name;  // "SIGINT" (Ctrl-C), "SIGTERM", "SIGHUP" (the terminal went away)
  int exit_status;   // 128 + the signal's number
};

class InterruptWatcher {
 public:
  // on_request(request, count) runs on the watcher thread for each request; count is 1 for the
  // first.
  using Handler = std::function<void(const StopRequest& request, int count)>;

  // Takes over the requests from the calling thread (and so from every thread it starts later);
  // make it before any other thread.
  explicit InterruptWatcher(Handler on_request);
  ~InterruptWatcher();
  InterruptWatcher(const InterruptWatcher&) = delete;
  InterruptWatcher& operator=(const InterruptWatcher&) = delete;

 private:
  Handler on_request_;
  int count_ = 0;
  std::thread thread_;
};

}  // namespace panrbh::platform
