// The time that a long wait keeps (the Slurm executor asks the queue every few seconds for days):
// the steady clock of the machine, or a stand-in that lets the hours of a wait pass at once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace panrbh {

class Clock {
 public:
  using Time = std::chrono::steady_clock::time_point;
  using Duration = std::chrono::steady_clock::duration;

  virtual ~Clock() = default;
  virtual Time now() const = 0;
  // Waits on wake, with lock held, until woken() holds or the time d has passed.
  virtual void wait(std::condition_variable& wake, std::unique_lock<std::mutex>& lock, Duration d,
                    const std::function<bool()>& woken) const = 0;
  // Lets the time d pass.
  virtual void sleep(Duration d) const = 0;
};

// The machine's steady clock.
const Clock& steady_clock();

}  // namespace panrbh
