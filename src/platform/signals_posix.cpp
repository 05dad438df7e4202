#include <pthread.h>
#include <signal.h>

#include "platform/signals.h"

namespace panrbh::platform {

namespace {

sigset_t watched_set() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  // A closed terminal or a logged-out session ends the run as a termination request does.
  sigaddset(&set, SIGHUP);
  sigaddset(&set, SIGUSR2);  // only to wake the watcher when the run ends
  return set;
}

StopRequest request_of(int sig) {
  switch (sig) {
    case SIGINT:
      return {"SIGINT", 128 + SIGINT};
    case SIGHUP:
      return {"SIGHUP", 128 + SIGHUP};
    default:
      return {"SIGTERM", 128 + SIGTERM};
  }
}

}  // namespace

InterruptWatcher::InterruptWatcher(Handler on_request) : on_request_(std::move(on_request)) {
  sigset_t set = watched_set();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  thread_ = std::thread([this] {
    sigset_t set = watched_set();
    while (true) {
      int sig = 0;
      if (sigwait(&set, &sig) != 0) continue;
      if (sig == SIGUSR2) return;
      on_request_(request_of(sig), ++count_);
    }
  });
}

InterruptWatcher::~InterruptWatcher() {
  pthread_kill(thread_.native_handle(), SIGUSR2);
  thread_.join();
}

}  // namespace panrbh::platform
