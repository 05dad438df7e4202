#include "platform/console_win.h"

#include <windows.h>

namespace panrbh::platform {

namespace {

// The watcher the system's handler reports to. SetConsoleCtrlHandler takes a plain function,
// so this one pointer is the program's only global; it is set and cleared by the watcher alone.
std::atomic<ConsoleInterruptWatcher*>& active_watcher() {
  static std::atomic<ConsoleInterruptWatcher*> watcher{nullptr};
  return watcher;
}

BOOL WINAPI on_console_event(DWORD event) {
  ConsoleInterruptWatcher* watcher = active_watcher().load();
  return watcher != nullptr && watcher->deliver(event) ? TRUE : FALSE;
}

}  // namespace

ConsoleInterruptWatcher::ConsoleInterruptWatcher(Handler on_event)
    : on_event_(std::move(on_event)), stopped_event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
  active_watcher().store(this);
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

ConsoleInterruptWatcher::~ConsoleInterruptWatcher() {
  SetConsoleCtrlHandler(on_console_event, FALSE);
  active_watcher().store(nullptr);
  stopped();
  if (stopped_event_ != nullptr) CloseHandle(static_cast<HANDLE>(stopped_event_));
}

void ConsoleInterruptWatcher::stopped() {
  if (stopped_event_ != nullptr) SetEvent(static_cast<HANDLE>(stopped_event_));
}

bool ConsoleInterruptWatcher::deliver(unsigned long event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      break;
    default:
      return false;
  }
  int count = ++count_;
  if (count == 1) first_.store(event);
  if (on_event_) on_event_(event, count);
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && stopped_event_ != nullptr) {
    // The program ends when this returns: wait for the run to stop first. The system does not
    // wait for ever (about five seconds for a close), after which it ends the program anyway;
    // the job object then ends the tools.
    WaitForSingleObject(static_cast<HANDLE>(stopped_event_), INFINITE);
  }
  return true;
}

}  // namespace panrbh::platform
