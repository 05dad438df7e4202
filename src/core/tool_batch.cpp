#include "core/tool_batch.h"

#include <atomic>
#include <utility>

#include "core/console.h"
#include "core/finished_outputs.h"
#include "core/tool_job.h"

namespace panrbh {

ToolBatch::ToolBatch(const JobStage& stage, Console& console, bool resume, FailureLine line)
    : stage_(stage), console_(console), resume_(resume), line_(std::move(line)) {}

bool ToolBatch::taken_over(size_t at, const ToolJob& job) const {
  return resume_ && (is_finished(job.output) || (taken_over_ && taken_over_(at, job)));
}

size_t ToolBatch::add(ToolJob job) {
  const size_t at = ends_.size();
  ++counts_.needed;
  if (taken_over(at, job)) {
    ++counts_.reused;
    ends_.push_back(End::Reused);
    return at;
  }
  ends_.push_back(End::Waiting);
  to_run_.push_back(at);
  held_.push_back(std::move(job));
  return at;
}

size_t ToolBatch::add_failed(ToolJob job, const std::string& error) {
  const size_t at = ends_.size();
  ++counts_.needed;
  ++counts_.failed;
  ends_.push_back(End::Failed);
  JobEnd end;
  end.kind = JobEnd::Kind::Failed;
  end.error = error;
  tell_failure(job, end);
  return at;
}

void ToolBatch::add_made(size_t count, std::function<ToolJob(size_t)> make,
                         const std::function<std::string(size_t)>& cannot_run) {
  make_ = std::move(make);
  ends_.reserve(count);
  for (size_t at = 0; at < count; ++at) {
    std::string error = cannot_run ? cannot_run(at) : std::string();
    if (!error.empty()) {
      add_failed(make_(at), error);
      continue;
    }
    ++counts_.needed;
    // Without resume no job needs making before it runs.
    if (resume_ && taken_over(at, make_(at))) {
      ++counts_.reused;
      ends_.push_back(End::Reused);
      continue;
    }
    ends_.push_back(End::Waiting);
    to_run_.push_back(at);
  }
}

void ToolBatch::tell_failure(const ToolJob& job, const JobEnd& end) {
  // Nothing of an earlier run stays in its place (a cluster task that ended before it started
  // the tool did not clear it).
  discard(job.output, true);
  console_.fail(std::string(line_.tag) + " " + (line_.doing ? line_.doing(job) : std::string()) +
                end.error);
  // Standard output says what the tool's end was; standard error says which job it was and
  // what the tool itself said last.
  console_.note(failure_note(job, end));
}

const ToolJobCounts& ToolBatch::run(Executor& executor) {
  std::atomic<size_t> run{0}, failed{0}, stopped{0};
  if (!to_run_.empty()) {
    const JobSource jobs{to_run_.size(), [this](size_t i) { return job_to_run(i); }};
    executor.run(stage_, jobs, [&](size_t i, const JobEnd& end) {
      // Each job ends once, and at its own position: no two callbacks write the same entry.
      const size_t position = to_run_[i];
      End& at = ends_[position];
      switch (end.kind) {
        case JobEnd::Kind::Stopped:
          at = End::Stopped;
          if (end.started) ++stopped;
          break;
        case JobEnd::Kind::Failed:
          at = End::Failed;
          ++run;
          ++failed;
          tell_failure(job_to_run(i), end);
          break;
        case JobEnd::Kind::Finished:
          at = End::Made;
          ++run;
          break;
      }
      if (ended_) ended_(position);
    });
    to_run_ = {};
    held_ = {};
  }
  // An executor that could not run the jobs at all (a cluster that refused them) says so once.
  if (platform::Status why = executor.failure(); !why.ok()) console_.fail(line_.tag, why);
  counts_.run += run.load();
  counts_.failed += failed.load();
  counts_.stopped += stopped.load();
  return counts_;
}

}  // namespace panrbh
