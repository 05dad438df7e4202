// platform/signals.h on Windows: a console control handler takes the console's events and hands
// them to the watcher thread, which calls back one at a time, as the POSIX watcher does with the
// signals. The system calls the handler on a thread it makes for each event.
//
// Ctrl-C and Ctrl-Break: the handler passes the event on and returns at once; the program goes
// on and stops in order. A Ctrl-C that the program was started to ignore (the console's ignore
// flag, as `start /b` sets it) stays ignored: the system then calls no handler.
// Console closed, logoff, shutdown: the system ends the program as soon as the handler returns
// (and, for a close, after five seconds in any case), so the handler passes the event on and
// then waits until the watcher is destroyed, which the run does once it has stopped its tools
// and written what it writes at its end.
#include <windows.h>

#include <condition_variable>
#include <deque>
#include <mutex>

#include "platform/signals.h"

namespace panrbh::platform {

namespace {

// Between the system's handler and the watcher. SetConsoleCtrlHandler takes a plain function
// with no room for a context, so this is the one place both reach: process-wide, used by one
// watcher at a time.
struct Channel {
  std::mutex mu;
  std::condition_variable cv;
  std::deque<DWORD> events;
  bool watching = false;  // a watcher takes the events
  bool ending = false;    // the watcher is being destroyed: its thread returns
  bool released = false;  // handlers that hold the program on a close may return
};

Channel& channel() {
  static Channel c;
  return c;
}

bool ends_the_program(DWORD event) {
  return event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
}

BOOL WINAPI on_console_event(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && !ends_the_program(event)) {
    return FALSE;
  }
  Channel& c = channel();
  std::unique_lock lock(c.mu);
  if (!c.watching) return FALSE;  // the system's default: the program ends
  c.events.push_back(event);
  c.cv.notify_all();
  if (ends_the_program(event)) c.cv.wait(lock, [&c] { return c.released; });
  return TRUE;
}

StopRequest request_of(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
      return {"Ctrl-C", 130};
    case CTRL_BREAK_EVENT:
      return {"Ctrl-Break", 130};
    case CTRL_CLOSE_EVENT:
      return {"console close", 129};
    case CTRL_LOGOFF_EVENT:
      return {"logoff", 143};
    default:
      return {"shutdown", 143};
  }
}

}  // namespace

InterruptWatcher::InterruptWatcher(Handler on_request) : on_request_(std::move(on_request)) {
  Channel& c = channel();
  {
    std::lock_guard lock(c.mu);
    c.events.clear();
    c.watching = true;
    c.ending = false;
    c.released = false;
  }
  SetConsoleCtrlHandler(on_console_event, TRUE);
  thread_ = std::thread([this] {
    Channel& c = channel();
    std::unique_lock lock(c.mu);
    while (true) {
      c.cv.wait(lock, [&c] { return c.ending || !c.events.empty(); });
      if (c.ending) return;
      DWORD event = c.events.front();
      c.events.pop_front();
      lock.unlock();
      on_request_(request_of(event), ++count_);
      lock.lock();
    }
  });
}

InterruptWatcher::~InterruptWatcher() {
  Channel& c = channel();
  {
    std::lock_guard lock(c.mu);
    c.ending = true;
    c.watching = false;
    c.released = true;
    c.cv.notify_all();
  }
  thread_.join();
  SetConsoleCtrlHandler(on_console_event, FALSE);
}

}  // namespace panrbh::platform
