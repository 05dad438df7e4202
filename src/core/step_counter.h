// The work items of a stage that runs on the main flow (pairing files written, pairing files
// read), counted for the progress line as a pool counts its jobs: the stage adds the items it has,
// then ticks each one off as it is done.
#pragma once

#include <atomic>
#include <cstddef>

#include "core/job_counter.h"

namespace panrbh {

class StepCounter : public JobCounter {
 public:
  void add(size_t items) { total_.fetch_add(items); }
  void done() { finished_.fetch_add(1); }
  size_t started_total() const override { return total_.load(); }
  size_t finished_total() const override { return finished_.load(); }

 private:
  std::atomic<size_t> total_{0};
  std::atomic<size_t> finished_{0};
};

}  // namespace panrbh
