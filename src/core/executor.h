// The executor seam: the database builds and the searches are handed over as tool jobs, each
// with its finished-output record, and the executor reports each one's end by the job's number.
// Where and how the tools run (a local pool of processes, a cluster) is the executor's business;
// what a job leaves behind is the same either way: its output moved into place with its record on
// exit status 0, nothing otherwise.
#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/finished_outputs.h"
#include "core/job_counter.h"
#include "platform/status.h"

namespace panrbh {

struct ToolJob {
  static constexpr size_t kNoArg = static_cast<size_t>(-1);

  // The tool's path, then its arguments, as the run specifies them: -out names the final output.
  std::vector<std::string> argv;
  // Where -out's value stands; the executor points it at the output's temporary path.
  size_t out_arg = kNoArg;
  // An input path (-in's value) that reaches the tool through a link of a plain name when the
  // tools would split the path itself (a blank or a double quote in it).
  size_t link_arg = kNoArg;
  // The tool writes its output on standard output: the executor sends that to the output's
  // temporary path.
  bool output_on_stdout = false;
  // Variables ("NAME=value") set in the tool's environment on top of the inherited one (a
  // TMPDIR under the run folder).
  std::vector<std::string> env;
  // The tool now and then dies of a fault of its own (a signal nobody sent it) on input it takes
  // on another try, as Debian's Kalign does: such an end is tried once more before it counts.
  bool retry_if_crashed = false;
  ToolOutput output;

  // The argument vector is built in order: add() appends arguments as they are; add_output()
  // appends the final output's path and add_linked_input() such an input path, each noting
  // where it stands.
  ToolJob& add(std::initializer_list<std::string_view> args) {
    for (std::string_view a : args) argv.emplace_back(a);
    return *this;
  }
  ToolJob& add_output(std::string path) {
    out_arg = argv.size();
    argv.push_back(std::move(path));
    return *this;
  }
  ToolJob& add_linked_input(std::string path) {
    link_arg = argv.size();
    argv.push_back(std::move(path));
    return *this;
  }
};

struct JobEnd {
  enum class Kind {
    Finished,  // exit status 0 and the output in place
    Failed,    // the tool failed or could not start, or its output could not be put in place
    Stopped,   // ended by an interruption of the run; nothing is left of it
  };
  Kind kind = Kind::Finished;
  std::string error;     // Failed: "exit status 1", "cannot start ...", "rename ..."
  std::string log_tail;  // Failed: the last lines the tool wrote on its standard error
  bool started = true;   // Stopped: whether the tool had been started
};

// The stage a batch of jobs comes from, as an executor names what it makes for them: the folder of
// the stage's files ("databases") and the name its jobs carry in a cluster's queue ("panrbh-db").
struct JobStage {
  const char* name;
  const char* job_name;
};

// The jobs of a stage as an executor takes them: count of them, job k (k < count) made by
// make(k) whenever the executor needs it (to start its tool, to write it down for a cluster's
// task, to name it in a failure), anew at each call and from any thread. So a stage of a million
// searches holds a number per search while it runs, not the search's arguments and record.
struct JobSource {
  size_t count = 0;
  std::function<ToolJob(size_t)> make;
};

// A source over jobs already made; they must outlive it.
inline JobSource jobs_of(const std::vector<ToolJob>& jobs) {
  return {jobs.size(), [&jobs](size_t k) { return jobs[k]; }};
}

class Executor : public JobCounter {
 public:
  // The job's number in the source, and how it ended.
  using OnEnd = std::function<void(size_t, const JobEnd&)>;

  // Runs every job of a stage and returns when each has ended; on_end is called once for each
  // job that was taken up, from any thread, as it ends. Jobs dropped by stop() before they were
  // taken up are not reported.
  virtual void run(const JobStage& stage, const JobSource& jobs, const OnEnd& on_end) = 0;
  // The run was interrupted: take up no more jobs and ask the running tools to stop; with
  // force (a second request), kill them.
  virtual void stop(bool force) = 0;
  // A fault of the executor itself that kept it from running a stage's jobs (a cluster that
  // refused them), which ends the run; ok when there is none. Jobs it did not run are not
  // reported.
  virtual platform::Status failure() const { return {}; }
};

}  // namespace panrbh
