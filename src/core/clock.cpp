/*
 * Implements Clock over std::chrono::steady_clock, with waits that really block the calling
 * thread.
 */
#include "core/clock.h"

#include <thread>

namespace panrbh {

namespace {

class SteadyClock final : public Clock {
 public:
  Time now() const override { return std::chrono::steady_clock::now(); }
  void wait(std::condition_variable& wake, std::unique_lock<std::mutex>& lock, Duration d,
            const std::function<bool()>& woken) const override {
    // The predicate form checks woken() before blocking and again after each wakeup, so a spurious
    // wakeup does not end the wait.
    wake.wait_for(lock, d, woken);
  }
  void sleep(Duration d) const override { std::this_thread::sleep_for(d); }
};

}  // namespace

const Clock& steady_clock() {
  // Holds no state: every caller shares it.
  static const SteadyClock clock;
  return clock;
}

}  // namespace panrbh
