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
  sigaddset(&set, SIGUSR2);  // only to wake the watcher when the run ends
  return set;
}

}  // namespace

InterruptWatcher::InterruptWatcher(Handler on_signal) : on_signal_(std::move(on_signal)) {
  sigset_t set = watched_set();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  thread_ = std::thread([this] {
    sigset_t set = watched_set();
    while (true) {
      int sig = 0;
      if (sigwait(&set, &sig) != 0) continue;
      if (sig == SIGUSR2) return;
      on_signal_(sig, ++count_);
    }
  });
}

InterruptWatcher::~InterruptWatcher() {
  pthread_kill(thread_.native_handle(), SIGUSR2);
  thread_.join();
}

}  // namespace panrbh::platform
