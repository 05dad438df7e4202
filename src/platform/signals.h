// Ctrl-C and termination requests. The requests are taken by one watcher thread, which calls back
// on the first and again on every later request; on POSIX the signals are blocked in every thread
// of the run so that only the watcher takes them. On Windows a console control handler takes
// Ctrl-C, Ctrl-Break and the closing of the console (or a logoff or shutdown) and hands them to
// the watcher thread; for a close, logoff or shutdown, after which the system ends the program
// as soon as the handler returns, the handler holds the program until the watcher is destroyed,
// so the run stops its tools and leaves its files whole first (as far as the system waits).
#pragma once

#include <functional>
#include <thread>

namespace panrbh::platform {

// What asked the run to stop, and the exit status that tells the caller so.
// On Windows the same exit statuses stand for the console's events: Ctrl-C and Ctrl-Break 130
// (as SIGINT), the console closed 129 (as SIGHUP: the terminal went away), logoff and shutdown
// 143 (as SIGTERM).
struct StopRequest {
  const char* name;  // "SIGINT" (Ctrl-C), "SIGTERM", "SIGHUP" (the terminal went away); on
                     // Windows "Ctrl-C", "Ctrl-Break", "console close", "logoff", "shutdown"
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
