// Jobs started and finished so far, for progress reports; counted from whenever the counter was
// made, so a report takes the difference between two readings.
#pragma once

#include <cstddef>

namespace panrbh {

class JobCounter {
 public:
  virtual ~JobCounter() = default;
  virtual size_t started_total() const = 0;
  virtual size_t finished_total() const = 0;
};

}  // namespace panrbh
