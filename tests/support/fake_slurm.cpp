/*
 * Stands in for a Slurm cluster inside one process: it answers sbatch, squeue, scontrol and
 * scancel command lines and runs the array tasks for real, each as a shell on its own thread.
 * FakeSlurm::run is the way in; it records the call, lets step bring the queue up to date, hands
 * over to the command's method and writes the output to the files the caller named. Task states
 * are brought up to date by such calls and not by the task threads. KillWait is measured on a
 * clock that jumps when waited on, so long waits pass in milliseconds.
 */
#include "support/fake_slurm.h"

#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <optional>
#include <thread>

#include "platform/file.h"
#include "platform/fs.h"

namespace panrbh::testing {

// ---- FakeClock ----

Clock::Time FakeClock::now() const {
  std::lock_guard lock(mu_);
  return now_;
}

// Gives the other threads one real millisecond to make woken true, then moves the clock by the
// whole of d at once: a 30 s wait that nobody ends costs about 1 ms. A wait that is woken leaves
// the clock where it was. The caller must hold lock, as for any condition variable.
void FakeClock::wait(std::condition_variable& wake, std::unique_lock<std::mutex>& lock, Duration d,
                     const std::function<bool()>& woken) const {
  wake.wait_for(lock, std::chrono::milliseconds(1), woken);
  if (!woken()) advance(d);
}

void FakeClock::sleep(Duration d) const {
  // The real pause lets task processes get on with their work while the clock jumps.
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  advance(d);
}

void FakeClock::advance(Duration d) const {
  std::lock_guard lock(mu_);
  now_ += d;
}

// ---- FakeSlurm ----

namespace {

using platform::ProcessOutcome;

ProcessOutcome exited(const std::string& program, int code) {
  ProcessOutcome o;
  o.kind = ProcessOutcome::Kind::Exited;
  o.code = code;
  o.program = program;
  return o;
}

std::string base_name(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Empty pieces are dropped, so "7,,8," gives "7" and "8".
std::vector<std::string> split(const std::string& text, char sep) {
  std::vector<std::string> parts;
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find(sep, at);
    if (end == std::string::npos) end = text.size();
    if (end > at) parts.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return parts;
}

// Takes plain digits only, so a sign, a space or an empty text gives nullopt. The limit of nine
// digits keeps std::stoul from overflowing or throwing.
std::optional<size_t> number(const std::string& text) {
  if (text.empty() || text.size() > 9 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  return static_cast<size_t>(std::stoul(text));
}

constexpr const char* kInvalidJob = "slurm_load_jobs error: Invalid job id specified\n";

}  // namespace

// One array task and the process behind it. While the thread runs, it alone writes outcome; others
// may read that only once done is true or the thread is joined. The thread is joined wherever
// state leaves Running, so it is not joined twice.
struct FakeSlurm::Task {
  size_t index = 0;
  size_t job_id = 0;
  // The order must match kStates in scontrol, which is indexed by this value.
  enum class State { Pending, Running, Completed, Failed, Cancelled } state = State::Pending;
  std::string reason = "Priority";
  std::string log;  // its log, relative to the run folder; empty for none
  // Set by start and kept after the task has ended, so a non-null runner means that the task was
  // started at some time.
  std::unique_ptr<platform::SystemRunner> runner;
  std::thread thread;
  std::atomic<bool> done{false};
  ProcessOutcome outcome;
  // When a running task was first cancelled. It stays Running, and keeps its CPUs, until step
  // finds its process ended or KillWait over.
  std::optional<Clock::Time> cancelled_at;
  // A forced stop was already sent, so step does not send another.
  bool killed = false;

  bool queued() const { return state == State::Pending || state == State::Running; }
};

struct FakeSlurm::Array {
  std::string id;
  std::string name;
  size_t cpus_per_task = 1;
  size_t throttle = 0;  // 0: none
  std::string script;   // its text, as sbatch read it at submission
  std::vector<std::string> env;
  std::string output;  // the --output pattern
  // Held by pointer because a task's thread keeps the address of its Task, which must not move
  // when the vector grows.
  std::vector<std::unique_ptr<Task>> tasks;
};

FakeSlurm::FakeSlurm(const FakeClock& clock, FakeSlurmConfig config)
    : clock_(clock), config_(config) {}

// Each thread has to be joined before its Task goes, since destroying a joinable std::thread ends
// the program. Stopping the process first keeps the join from waiting for a long script. The task
// threads do not take mu_, so joining under it cannot deadlock.
FakeSlurm::~FakeSlurm() {
  std::lock_guard lock(mu_);
  for (auto& array : arrays_) {
    for (auto& task : array->tasks) {
      if (task->runner) task->runner->stop_all(true);
      if (task->thread.joinable()) task->thread.join();
    }
  }
}

// From now on run answers this command as a program that is not installed. The name is compared
// without its folder, so "sbatch" also covers "/usr/bin/sbatch".
void FakeSlurm::remove_command(const std::string& name) {
  std::lock_guard lock(mu_);
  removed_.insert(name);
}

// The submission that brings the count to n is refused with message, and so are all later ones; n
// = 0 refuses none. Submissions already turned down for their options, script or range are not
// counted.
void FakeSlurm::refuse_submissions_from(size_t n, const std::string& message) {
  std::lock_guard lock(mu_);
  refuse_from_ = n;
  refusal_ = message;
}

void FakeSlurm::fail_squeue(bool fail) {
  std::lock_guard lock(mu_);
  squeue_fails_ = fail;
}

// Cancels one task, named as "100_3", without a scancel call showing up in calls(). An unknown
// name is ignored. A running task leaves the queue only at a later step.
void FakeSlurm::cancel(const std::string& task) {
  std::lock_guard lock(mu_);
  Array* array = nullptr;
  if (Task* t = find_task(task, &array)) cancel_task(*array, *t);
}

std::vector<std::vector<std::string>> FakeSlurm::calls() const {
  std::lock_guard lock(mu_);
  return calls_;
}

// Has one entry per sbatch call that run handed on, including those that were then refused.
std::vector<std::vector<std::string>> FakeSlurm::sbatch_envs() const {
  std::lock_guard lock(mu_);
  return sbatch_envs_;
}

std::vector<std::string> FakeSlurm::arrays() const {
  std::lock_guard lock(mu_);
  std::vector<std::string> ids;
  for (const auto& array : arrays_) ids.push_back(array->id);
  return ids;
}

// Blocks in real time until the processes of the running tasks have ended, and holds mu_
// meanwhile, so other calls wait. Nothing pending is started in the freed places; that is left to
// the next step.
void FakeSlurm::let_running_tasks_end() {
  std::lock_guard lock(mu_);
  for (auto& array : arrays_) {
    for (auto& task : array->tasks) {
      // A cancelled task is left to step, which records it as Cancelled whatever its exit; here it
      // would become Completed or Failed.
      if (task->state != Task::State::Running || task->cancelled_at) continue;
      task->thread.join();
      task->state = task->outcome.ok() ? Task::State::Completed : Task::State::Failed;
    }
  }
}

// Shows the queue as it was last brought up to date: no step is taken here, so a task whose
// process has just ended may still be listed.
std::vector<std::string> FakeSlurm::queued() const {
  std::lock_guard lock(mu_);
  std::vector<std::string> ids;
  for (const auto& array : arrays_) {
    for (const auto& task : array->tasks) {
      if (task->queued()) ids.push_back(array->id + "_" + std::to_string(task->index));
    }
  }
  return ids;
}

std::vector<std::string> FakeSlurm::started() const {
  std::lock_guard lock(mu_);
  std::vector<std::string> ids;
  for (const auto& array : arrays_) {
    for (const auto& task : array->tasks) {
      if (task->runner) ids.push_back(array->id + "_" + std::to_string(task->index));
    }
  }
  return ids;
}

// The highest number of tasks, not CPUs, that step has found running at once.
size_t FakeSlurm::most_running() const {
  std::lock_guard lock(mu_);
  return most_running_;
}

ProcessOutcome FakeSlurm::run(const std::vector<std::string>& argv,
                              const platform::StartOptions& options) {
  std::lock_guard lock(mu_);
  calls_.push_back(argv);
  const std::string name = argv.empty() ? std::string() : base_name(argv[0]);
  ProcessOutcome outcome;
  std::string out, err;
  // A removed or unknown command looks like a program missing from PATH. It is in calls_ by now,
  // but the queue is not moved on and no output file is written.
  if (removed_.count(name) ||
      (name != "sbatch" && name != "squeue" && name != "scontrol" && name != "scancel")) {
    outcome.kind = ProcessOutcome::Kind::StartFailed;
    outcome.code = ENOENT;
    outcome.program = argv.empty() ? std::string() : argv[0];
    return outcome;
  }
  // Tasks are started as the queue is asked about or added to; a cancel only ends them.
  step(name != "scancel");
  if (name == "sbatch") {
    sbatch_envs_.push_back(options.env);
    outcome = sbatch(argv, options, out, err);
  } else if (name == "squeue") {
    outcome = squeue(argv, out, err);
  } else if (name == "scontrol") {
    outcome = scontrol(argv, out, err);
  } else {
    outcome = scancel(argv, err);
  }
  outcome.program = argv[0];
  // As a process would, the command's output reaches the files it was given.
  if (!options.stdout_path.empty()) {
    static_cast<void>(platform::replace_file(options.stdout_path, out));
  }
  if (!options.stderr_path.empty()) {
    static_cast<void>(platform::replace_file(options.stderr_path, err));
  }
  return outcome;
}

// Checks the submission in full before it changes the queue, so a refused one leaves no array and
// uses up no job id. Options must have the form --key=value and come before the script.
ProcessOutcome FakeSlurm::sbatch(const std::vector<std::string>& argv,
                                 const platform::StartOptions& options, std::string& out,
                                 std::string& err) {
  auto array = std::make_unique<Array>();
  bool parsable = false;
  std::string range, chdir;
  size_t k = 1;
  for (; k < argv.size() && argv[k].rfind("--", 0) == 0; ++k) {
    const std::string& a = argv[k];
    const size_t eq = a.find('=');
    const std::string key = a.substr(0, eq);
    const std::string value = eq == std::string::npos ? std::string() : a.substr(eq + 1);
    if (key == "--parsable") {
      parsable = true;
    } else if (key == "--job-name") {
      array->name = value;
    } else if (key == "--cpus-per-task" && number(value)) {
      array->cpus_per_task = *number(value);
    } else if (key == "--partition") {
      if (value != "debug") {
        err = "sbatch: error: invalid partition specified: " + value +
              "\nsbatch: error: Batch job submission failed: Invalid partition name specified\n";
        return exited(argv[0], 1);
      }
    } else if (key == "--array") {
      range = value;
    } else if (key == "--chdir") {
      chdir = value;
    } else if (key == "--output") {
      array->output = value;
    } else if (key != "--export" || value != "ALL") {
      // Also reached by a --cpus-per-task that is not a plain number and by an --export other than
      // ALL, as their branches above do not match.
      err = "sbatch: unrecognized option '" + a + "'\n";
      return exited(argv[0], 1);
    }
  }
  // Exactly one argument must be left after the options; none at all is refused here too.
  if (k + 1 != argv.size()) {
    err = "sbatch: error: the fake cluster takes one script and no arguments for it\n";
    return exited(argv[0], 1);
  }
  // Read once, at submission: the tasks run this text, so changing or deleting the file afterwards
  // does not affect them.
  platform::Result<std::string> script = platform::read_whole(argv[k]);
  if (!script.ok()) {
    err = "sbatch: error: Unable to open file " + argv[k] + "\n";
    return exited(argv[0], 1);
  }
  if (script->rfind("#!", 0) != 0) {
    err = "sbatch: error: This does not look like a batch script.\n";
    return exited(argv[0], 1);
  }
  array->script = *script;
  // The tasks run in the test's working directory, which must be the folder asked for.
  if (!platform::same_entry(chdir, ".")) {
    err = "sbatch: error: the fake cluster runs tasks in " + platform::current_dir().value() +
          ", not in --chdir=" + chdir + "\n";
    return exited(argv[0], 1);
  }
  // "0-N" or "0-N%T".
  const size_t percent = range.find('%');
  // "0-9%4" gives a throttle of 4 and the range "0-9", hence ten tasks of which at most four run
  // at once.
  if (percent != std::string::npos) {
    std::optional<size_t> t = number(range.substr(percent + 1));
    // An unreadable or zero limit empties the range, so that the check below refuses the
    // submission.
    if (!t || *t == 0) range.clear();
    array->throttle = t.value_or(0);
    range = range.substr(0, percent);
  }
  std::optional<size_t> last;
  if (range.rfind("0-", 0) == 0) last = number(range.substr(2));
  // max_array_size bounds the highest index and max_array_tasks the number of tasks. With a
  // max_array_size of 1001, "0-1000" passes and "0-1001" does not. A missing --array ends here as
  // well, with no last index.
  if (!last || *last >= config_.max_array_size ||
      (config_.max_array_tasks > 0 && *last + 1 > config_.max_array_tasks)) {
    err =
        "sbatch: error: Batch job submission failed: the job array's range is not allowed on this "
        "cluster\n";
    return exited(argv[0], 1);
  }
  // The increment comes first in the condition so that the submission is counted even while none
  // are refused.
  if (++submissions_ >= refuse_from_ && refuse_from_ > 0) {
    err = refusal_ + "\n";
    return exited(argv[0], 1);
  }
  array->env = options.env;
  array->id = std::to_string(next_id_);
  for (size_t i = 0; i <= *last; ++i) {
    auto task = std::make_unique<Task>();
    task->index = i;
    // The array takes one job id and each task the next ones: with next_id_ at 100, "0-2" makes
    // array 100 with tasks 101, 102 and 103, and the next array gets 104.
    task->job_id = next_id_ + 1 + i;
    array->tasks.push_back(std::move(task));
  }
  next_id_ += *last + 2;
  out = array->id + (parsable ? "\n" : "");
  if (!parsable) out = "Submitted batch job " + out + "\n";
  arrays_.push_back(std::move(array));
  // Tasks that fit start at once, before sbatch returns.
  step(true);
  return exited(argv[0], 0);
}

// Lists the pending and running tasks of the arrays given with -j, which have to be whole array
// ids. One known array is enough for success; if its tasks have all ended, the output is empty and
// the exit code still 0. Without -j no array matches, and the call fails as for an invalid id.
ProcessOutcome FakeSlurm::squeue(const std::vector<std::string>& argv, std::string& out,
                                 std::string& err) {
  if (squeue_fails_) {
    err = "squeue: error: slurm_load_jobs error: Socket timed out on send/recv operation\n";
    return exited(argv[0], 1);
  }
  std::vector<std::string> ids;
  std::string format = "%i";
  for (size_t k = 1; k < argv.size(); ++k) {
    if (argv[k] == "-j" && k + 1 < argv.size()) ids = split(argv[++k], ',');
    if (argv[k] == "-o" && k + 1 < argv.size()) format = argv[++k];
  }
  bool known = false;
  for (const auto& array : arrays_) {
    if (std::find(ids.begin(), ids.end(), array->id) == ids.end()) continue;
    known = true;
    for (const auto& task : array->tasks) {
      if (!task->queued()) continue;
      const bool running = task->state == Task::State::Running;
      const std::string state = running ? "RUNNING" : "PENDING";
      const std::string index = std::to_string(task->index);
      // These formats are matched as whole texts; a format not named here prints just the task id,
      // as "%i" does.
      if (format == "%F %K %T %r") {
        out +=
            array->id + " " + index + " " + state + " " + (running ? "None" : task->reason) + "\n";
      } else if (format == "%i %T") {
        out += array->id + "_" + index + " " + state + "\n";
      } else {
        out += array->id + "_" + index + "\n";
      }
    }
  }
  if (!known) {
    err = kInvalidJob;
    return exited(argv[0], 1);
  }
  return exited(argv[0], 0);
}

// Answers two requests: the configuration, written from config_ so that it agrees with the limits
// sbatch applies, and one task's record. Arrays are kept after their tasks end, so an ended task
// can still be asked about.
ProcessOutcome FakeSlurm::scontrol(const std::vector<std::string>& argv, std::string& out,
                                   std::string& err) {
  if (argv.size() == 3 && argv[1] == "show" && argv[2] == "config") {
    out =
        "Configuration data as of 2024-05-02T10:00:00\n"
        "AccountingStorageType   = (null)\n"
        "KillWait                = " +
        std::to_string(config_.kill_wait_seconds) +
        " sec\n"
        "MaxArraySize            = " +
        std::to_string(config_.max_array_size) +
        "\n"
        "SchedulerParameters     = " +
        (config_.max_array_tasks > 0 ? "max_array_tasks=" + std::to_string(config_.max_array_tasks)
                                     : std::string("(null)")) +
        "\n"
        "SlurmctldPort           = 6817\n";
    return exited(argv[0], 0);
  }
  if (argv.size() == 5 && argv[1] == "-o" && argv[2] == "show" && argv[3] == "job") {
    Array* array = nullptr;
    const Task* task = find_task(argv[4], &array);
    if (task == nullptr) {
      err = kInvalidJob;
      return exited(argv[0], 1);
    }
    static const char* const kStates[] = {"PENDING", "RUNNING", "COMPLETED", "FAILED", "CANCELLED"};
    // ExitCode is written as exit code, colon, signal: a script that exits with 3 shows "3:0", one
    // killed by signal 9 shows "0:9".
    std::string code = "0:0";
    if (task->state == Task::State::Cancelled) {
      // A cancelled task shows signal 15, SIGTERM, however its process really ended, and also when
      // it never started.
      code = "0:15";
    } else if (task->done) {
      code = task->outcome.kind == ProcessOutcome::Kind::Signaled
                 ? "0:" + std::to_string(task->outcome.code)
                 : std::to_string(task->outcome.code) + ":0";
    }
    out = "JobId=" + std::to_string(task->job_id) + " ArrayJobId=" + array->id +
          " ArrayTaskId=" + std::to_string(task->index) + " JobName=" + array->name +
          " UserId=tester(1000) JobState=" + kStates[static_cast<int>(task->state)] +
          " Reason=None Dependency=(null) Requeue=1 Restarts=0 BatchFlag=1 ExitCode=" + code +
          " RunTime=00:00:01 NodeList=node1\n";
    return exited(argv[0], 0);
  }
  err = "scontrol: error: the fake cluster knows no such request\n";
  return exited(argv[0], 1);
}

// Cancels whole arrays or single tasks. An unknown id makes the exit code 1, but the other ids are
// still handled. A task that has already ended is found and left as it is, without an error.
ProcessOutcome FakeSlurm::scancel(const std::vector<std::string>& argv, std::string& err) {
  bool kill = false;
  std::vector<std::string> ids;
  for (size_t k = 1; k < argv.size(); ++k) {
    if (argv[k] == "--signal=KILL") {
      kill = true;
    } else if (argv[k] != "--full") {
      ids.push_back(argv[k]);
    }
  }
  for (const std::string& id : ids) {
    bool found = false;
    for (auto& array : arrays_) {
      if (array->id != id) continue;
      found = true;
      for (auto& task : array->tasks) {
        if (!task->queued()) continue;
        if (!kill) {
          // A plain cancel also takes pending tasks out of the queue, while a KILL for an array
          // reaches only its running ones. A task killed without an earlier cancel ends as Failed,
          // since cancelled_at stays unset.
          cancel_task(*array, *task);
        } else if (task->state == Task::State::Running) {
          task->runner->stop_all(true);
          task->killed = true;
        }
      }
    }
    if (!found) {
      Array* array = nullptr;
      if (Task* task = find_task(id, &array)) {
        cancel_task(*array, *task);
        found = true;
      }
    }
    if (!found) {
      err += "scancel: error: Kill job error on job id " + id + ": Invalid job id specified\n";
    }
  }
  step(false);
  return exited(argv[0], err.empty() ? 0 : 1);
}

// A pending task is Cancelled on the spot, having no process. A running one is only asked to stop
// and given a cancel time; step settles it later. A second cancel does nothing, so KillWait counts
// from the first.
void FakeSlurm::cancel_task(Array& array, Task& task) {
  if (task.state == Task::State::Pending) {
    task.state = Task::State::Cancelled;
    return;
  }
  if (task.state != Task::State::Running || task.cancelled_at) return;
  task.cancelled_at = clock_.now();
  task.runner->stop_all(false);
  if (!task.log.empty()) {
    std::ofstream(task.log, std::ios::app) << "slurmstepd: error: *** JOB " << task.job_id
                                           << " ON node1 CANCELLED AT 2024-05-02T10:00:00 ***\n";
  }
  static_cast<void>(array);
}

// Expects the array's id, an underscore and an index, such as "100_3"; a bare "100" or an index
// beyond the array gives nullptr. *array is set only when the task is found.
FakeSlurm::Task* FakeSlurm::find_task(const std::string& id, Array** array) {
  const size_t us = id.find('_');
  if (us == std::string::npos) return nullptr;
  std::optional<size_t> index = number(id.substr(us + 1));
  for (auto& a : arrays_) {
    if (a->id != id.substr(0, us) || !index || *index >= a->tasks.size()) continue;
    *array = a.get();
    return a->tasks[*index].get();
  }
  return nullptr;
}

// Brings the queue up to date in three passes: it settles tasks that have ended and adds up the
// CPUs still in use, starts what fits if schedule is true, and records the peak. Settling comes
// first so that freed CPUs can be given out in the same call.
void FakeSlurm::step(bool schedule) {
  // Counts CPUs, not tasks.
  size_t running = 0;
  for (auto& array : arrays_) {
    for (auto& task : array->tasks) {
      if (task->state != Task::State::Running) continue;
      if (task->done) {
        // done is the last thing the thread sets, so this join returns almost at once.
        task->thread.join();
        task->state = task->cancelled_at   ? Task::State::Cancelled
                      : task->outcome.ok() ? Task::State::Completed
                                           : Task::State::Failed;
        continue;
      }
      // A task that outlives KillWait after its cancel is killed, and is gone from the queue at
      // the next look, however long its process takes to die in real time: the clock is the
      // test's, so waiting for the process here keeps a caller that polls by that clock from
      // outrunning it.
      if (task->cancelled_at && !task->killed &&
          clock_.now() - *task->cancelled_at >= std::chrono::seconds(config_.kill_wait_seconds)) {
        task->runner->stop_all(true);
        task->killed = true;
        task->thread.join();
        task->state = Task::State::Cancelled;
        continue;
      }
      running += array->cpus_per_task;
    }
  }
  for (auto& array : arrays_) {
    if (!schedule) break;
    size_t of_array = 0;
    for (const auto& task : array->tasks) {
      if (task->state == Task::State::Running) ++of_array;
    }
    for (auto& task : array->tasks) {
      if (task->state != Task::State::Pending) continue;
      // The tests go from lasting to passing reasons: a task larger than the cluster, then the
      // array's own limit, then CPUs in use. With 4 CPUs and three tasks of 2 each, two start and
      // the third waits with "Resources". A waiting task does not hold up later ones, so a smaller
      // task of a later array may start before it.
      if (array->cpus_per_task > static_cast<size_t>(config_.cpus)) {
        task->reason = "PartitionConfig";
      } else if (array->throttle > 0 && of_array >= array->throttle) {
        task->reason = "JobArrayTaskLimit";
      } else if (running + array->cpus_per_task > static_cast<size_t>(config_.cpus)) {
        task->reason = "Resources";
      } else {
        start(*array, *task);
        running += array->cpus_per_task;
        ++of_array;
      }
    }
  }
  size_t tasks = 0;
  for (const auto& array : arrays_) {
    for (const auto& task : array->tasks) {
      if (task->state == Task::State::Running) ++tasks;
    }
  }
  most_running_ = std::max(most_running_, tasks);
}

// Works out the log's name, then runs the script on a new thread and returns without waiting for
// it. The caller must have checked that the task is pending and fits.
void FakeSlurm::start(Array& array, Task& task) {
  task.state = Task::State::Running;
  // sbatch's file name patterns: %% for %, %A the array's job id, %a the task's index, %j its
  // own job id, %x the job's name; a backslash turns them off.
  std::string log;
  const std::string& pattern = array.output;
  for (size_t k = 0; k < pattern.size(); ++k) {
    // A backslash anywhere in the pattern makes every % literal, and so is a % at the very end.
    // Otherwise "logs/%A_%a.out" becomes "logs/100_3.out" for task 3 of array 100, and a letter
    // not handled below vanishes with its %.
    if (pattern[k] != '%' || k + 1 == pattern.size() || pattern.find('\\') != std::string::npos) {
      log += pattern[k];
      continue;
    }
    const char c = pattern[++k];
    if (c == '%') log += '%';
    if (c == 'A') log += array.id;
    if (c == 'a') log += std::to_string(task.index);
    if (c == 'j') log += std::to_string(task.job_id);
    if (c == 'x') log += array.name;
  }
  // An empty log keeps cancel_task from appending its notice; the process itself still gets
  // /dev/null.
  task.log = log == "/dev/null" ? std::string() : log;
  platform::StartOptions options;
  options.stdout_path = log;
  options.stderr_path = log;
  options.env = array.env;
  for (const std::string& v :
       {"SLURM_ARRAY_JOB_ID=" + array.id, "SLURM_ARRAY_TASK_ID=" + std::to_string(task.index),
        "SLURM_JOB_ID=" + std::to_string(task.job_id), "SLURM_JOB_NAME=" + array.name}) {
    options.env.push_back(v);
  }
  // Each task has a runner of its own, so that stop_all reaches this task's process and no
  // other's. It must exist before the thread uses it.
  task.runner = std::make_unique<platform::SystemRunner>();
  Task* t = &task;
  // With sh -c the text is the program, and "slurm_script" becomes its $0.
  std::vector<std::string> argv = {"/bin/sh", "-c", array.script, "slurm_script"};
  // argv and options are copied into the thread because they go out of scope when start returns;
  // the Task outlives the thread, which is joined first.
  task.thread = std::thread([t, argv, options] {
    t->outcome = t->runner->run(argv, options);
    // Must stay after the outcome is stored, as whoever sees done true goes on to read it.
    t->done = true;
  });
}

// Once cut_ is set, each new call fails as if no process could be started, with EAGAIN, and to_
// hears nothing of it. A call already passed on runs to its end.
platform::ProcessOutcome SeveredRunner::run(const std::vector<std::string>& argv,
                                            const platform::StartOptions& options) {
  if (!cut_.load()) return to_.run(argv, options);
  platform::ProcessOutcome o;
  o.kind = platform::ProcessOutcome::Kind::StartFailed;
  o.code = EAGAIN;
  o.program = argv.empty() ? std::string() : argv[0];
  return o;
}

}  // namespace panrbh::testing
