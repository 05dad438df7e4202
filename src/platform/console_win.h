// Ctrl-C, Ctrl-Break and the closing of the console window (or logoff, shutdown) on Windows,
// through a console control handler. The system calls the handler on a thread of its own for
// each event; the watcher passes each on with a count, as the POSIX InterruptWatcher does with
// SIGINT and SIGTERM. For a close, logoff or shutdown the system ends the program as soon as
// the handler returns (or after a few seconds), so the handler waits there until the run says
// it has stopped its tools and left its files whole (stopped()).
// Tools in the same console get Ctrl-C themselves; the job object of WindowsToolRunner ends
// the rest.
// A first version for the Windows platform layer; its interface will follow the POSIX one's.
#pragma once

#include <atomic>
#include <functional>

namespace panrbh::platform {

class ConsoleInterruptWatcher {
 public:
  // on_event(event, count) runs on the system's handler thread for each event
  // (CTRL_C_EVENT 0, CTRL_BREAK_EVENT 1, CTRL_CLOSE_EVENT 2, CTRL_LOGOFF_EVENT 5,
  // CTRL_SHUTDOWN_EVENT 6); count is 1 for the first.
  using Handler = std::function<void(unsigned long event, int count)>;

  // One watcher at a time: the system's handler has no place for a context.
  explicit ConsoleInterruptWatcher(Handler on_event);
  ~ConsoleInterruptWatcher();
  ConsoleInterruptWatcher(const ConsoleInterruptWatcher&) = delete;
  ConsoleInterruptWatcher& operator=(const ConsoleInterruptWatcher&) = delete;

  // Whether an event came, and the first one.
  bool interrupted() const { return count_.load() > 0; }
  unsigned long first_event() const { return first_.load(); }

  // The run has stopped: a handler waiting on a close, logoff or shutdown returns.
  void stopped();

  // Called by the system's handler; true when the event was taken.
  bool deliver(unsigned long event);

 private:
  Handler on_event_;
  std::atomic<int> count_{0};
  std::atomic<unsigned long> first_{0};
  void* stopped_event_ = nullptr;  // manual-reset event HANDLE
};

}  // namespace panrbh::platform
