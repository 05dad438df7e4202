// A stage's tool jobs handed to the executor as one batch: with --resume, the jobs whose outputs
// an earlier run finished are taken over; the others run, and how each one ends is counted and
// told. A failed job prints one line on standard output (a tag, what the job was doing, and its
// error) and, on standard error, which job it was and what its tool said last; nothing an earlier
// run left in its output's place stays there. The database builds, the searches, MMseqs2's steps,
// the re-checks and the core tree's alignments and tree are such batches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/executor.h"
#include "core/messages.h"

namespace panrbh {

class Console;

// How the jobs of a stage went: needed, taken over from an earlier run (--resume), run to their
// tool's end (failed ones included), failed, and stopped by an interruption.
struct ToolJobCounts {
  size_t needed = 0;
  size_t reused = 0;
  size_t run = 0;
  size_t failed = 0;
  size_t stopped = 0;
};

// How the line of a failed job on standard output begins: the tag and a blank, then what the job
// was doing, then its error: "Error: exit status 2", "coreTreeErr: align 3CG0001: exit status 1".
struct FailureLine {
  const char* tag = kTagError;
  std::function<std::string(const ToolJob&)> doing;  // none: the error follows the tag
};

class ToolBatch {
 public:
  // resume: take over what an earlier run finished (--resume).
  ToolBatch(const JobStage& stage, Console& console, bool resume, FailureLine line = {});

  // With resume, a job is also taken over when taken_over says that its output is kept elsewhere
  // (in a pack); it is given the job's position and the job. Set before the jobs are added.
  void take_over_with(std::function<bool(size_t, const ToolJob&)> taken_over) {
    taken_over_ = std::move(taken_over);
  }
  // Called with a job's position as soon as the executor reports its end (from any thread, once
  // per job that ran, after the batch has counted it).
  void on_ended(std::function<void(size_t)> ended) { ended_ = std::move(ended); }

  // Adds a job and returns its position in the batch; the batch keeps it until it has run. With
  // resume, a job whose output an earlier run finished, as its record says, is taken over here
  // and will not run.
  size_t add(ToolJob job);
  // Adds a job that cannot run in this run (a search against a database this run did not
  // build): it counts as failed, and its line and note are told at once.
  size_t add_failed(ToolJob job, const std::string& error);
  // The jobs of a batch too large to keep: count of them, job k (at position k) made by make(k)
  // only when it is needed: with resume, once here to look for an earlier run's output, and when
  // the executor runs it or it fails; make is called from any thread. A job for which cannot_run
  // gives an error is failed as by add_failed. The batch then holds, per job, its end and, for
  // each one that will run, its position. Only on a batch that has no job, and none follows.
  void add_made(size_t count, std::function<ToolJob(size_t)> make,
                const std::function<std::string(size_t)>& cannot_run = {});
  // The job will be handed to the executor: it was neither taken over nor failed.
  bool will_run(size_t job) const { return ends_[job] == End::Waiting; }

  // Hands the jobs that will run to the executor and returns when each has ended. An executor
  // that could not run them at all says so in one line. Runs once.
  const ToolJobCounts& run(Executor& executor);

  // The job's output is in place: taken over, or made by this run.
  bool finished(size_t job) const { return ends_[job] == End::Reused || ends_[job] == End::Made; }
  bool reused(size_t job) const { return ends_[job] == End::Reused; }
  const ToolJobCounts& counts() const { return counts_; }

 private:
  // Waiting: not ended (not yet run, or never taken up by an interrupted executor).
  enum class End : uint8_t { Waiting, Reused, Made, Failed, Stopped };

  // Whether an earlier run's output of the job at position `at` is taken over.
  bool taken_over(size_t at, const ToolJob& job) const;
  // The i-th job that will run, made anew (or a copy of the one kept).
  ToolJob job_to_run(size_t i) const { return make_ ? make_(to_run_[i]) : held_[i]; }
  void tell_failure(const ToolJob& job, const JobEnd& end);

  const JobStage stage_;
  Console& console_;
  const bool resume_;
  const FailureLine line_;
  std::function<bool(size_t, const ToolJob&)> taken_over_;
  std::function<void(size_t)> ended_;
  std::function<ToolJob(size_t)> make_;  // add_made's jobs
  std::vector<End> ends_;
  // The position of each job that will run, in order; with add(), held_ keeps those jobs.
  std::vector<size_t> to_run_;
  std::vector<ToolJob> held_;
  ToolJobCounts counts_;
};

}  // namespace panrbh
