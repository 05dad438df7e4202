#include "core/tool_batch.h"

#include <atomic>
#include <utility>

#include "core/console.h"
#include "core/finished_outputs.h"
#include "core/tool_job.h"

namespace panrbh {

ToolBatch::ToolBatch(const JobStage& stage, Console& console, bool resume, FailureLine line)
    : stage_(stage), console_(console), resume_(resume), line_(std::move(line)) {}

size_t ToolBatch::add(ToolJob job) {
  const size_t at = ends_.size();
  ++counts_.needed;
  if (resume_ && (is_finished(job.output) || (taken_over_ && taken_over_(job)))) {
    ++counts_.reused;
    ends_.push_back(End::Reused);
    return at;
  }
  ends_.push_back(End::Waiting);
  position_.emplace(job.output.final_path, at);
  to_run_.push_back(std::move(job));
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
    executor.run(stage_, std::move(to_run_), [&](const ToolJob& job, const JobEnd& end) {
      // Each job ends once, and at its own position: no two callbacks write the same entry.
      const size_t position = position_.at(job.output.final_path);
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
          tell_failure(job, end);
          break;
        case JobEnd::Kind::Finished:
          at = End::Made;
          ++run;
          break;
      }
      if (ended_) ended_(position);
    });
    to_run_.clear();
  }
  // An executor that could not run the jobs at all (a cluster that refused them) says so once.
  if (platform::Status why = executor.failure(); !why.ok()) console_.fail(line_.tag, why);
  counts_.run += run.load();
  counts_.failed += failed.load();
  counts_.stopped += stopped.load();
  return counts_;
}

}  // namespace panrbh
