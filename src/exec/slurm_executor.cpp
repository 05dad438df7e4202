#include "exec/slurm_executor.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <set>
#include <utility>

#include "core/console.h"
#include "core/finished_outputs.h"
#include "core/notes.h"
#include "exec/slurm_files.h"
#include "exec/slurm_task.h"
#include "platform/file.h"
#include "platform/fs.h"

namespace panrbh {

namespace {

using platform::Status;

// Twice a second the run reads the end markers of the running tasks (and of a few waiting ones);
// it asks squeue every two seconds at first, then less often as the stage goes on (after a tenth
// of the time spent so far, at most every 30 seconds), to spare the cluster's controller during
// a run of days.
constexpr auto kTick = std::chrono::milliseconds(500);
constexpr auto kFirstQuery = std::chrono::seconds(1);
constexpr auto kLeastQueryPeriod = std::chrono::seconds(2);
constexpr auto kMostQueryPeriod = std::chrono::seconds(30);
constexpr size_t kPendingReadsPerTick = 16;
constexpr auto kQueueFailureNote = std::chrono::minutes(5);
// A task that left the queue may have written end markers that a shared file system shows here
// only a little later: they are looked for that long before its jobs count as failed. A task
// that Slurm says completed wrote all of its markers, so they are waited for longer.
constexpr auto kGrace = std::chrono::seconds(10);
constexpr auto kCompletedGrace = std::chrono::seconds(60);
// After scancel: the cluster's KillWait and this much more for the tasks to leave the queue.
constexpr auto kCancelMargin = std::chrono::seconds(15);
constexpr auto kCancelPoll = std::chrono::milliseconds(250);

const std::string kSlurmDir = platform::join(kStateDir, "slurm");
const std::string kLogDir = platform::join(kSlurmDir, "logs");
const std::string kArraysFile = platform::join(kSlurmDir, "arrays");
const std::string kStubFile = platform::join(kSlurmDir, "task.sh");

// The batch script of every task: no value of the run stands in it, so nothing is ever parsed
// by a shell; the program and the task folder arrive in the environment.
constexpr const char* kStub =
    "#!/bin/sh\n"
    "exec \"$PANRBH_EXE\" --slurm-task \"$PANRBH_TASK_DIR\"\n";

// The failure of a Slurm run whose files could not be laid out.
Status not_prepared(const Status& why) {
  return Status::failure("cannot prepare the Slurm run: " + why.text());
}

std::string joined(const std::vector<std::string>& ids, char sep) {
  std::string out;
  for (const std::string& id : ids) {
    if (!out.empty()) out += sep;
    out += id;
  }
  return out;
}

// Slurm's name of task `index` of array `id` ("4100_3"), and the log it writes for a task.
std::string task_id(const std::string& id, size_t index) {
  return id + "_" + std::to_string(index);
}
std::string task_log(const std::string& task) {
  return platform::join(kLogDir, task + ".log");
}

}  // namespace

struct SlurmExecutor::Task {
  size_t array = 0;  // position in Stage::arrays
  size_t index = 0;  // the task's index in its array
  size_t begin = 0;  // its jobs
  size_t end = 0;
  enum class Seen { Pending, Active, Gone } seen = Seen::Pending;
  bool started = false;  // has been seen running, or has left markers
  bool open = true;      // some of its jobs are not reported yet
  bool failed = false;   // some of its jobs failed: its log stays, for the failure's notes
  std::optional<platform::FileStamp> ends_stamp;
  Clock::Time conclude_at;
  // How Slurm says the task ended, once it has left the queue (when it still knows).
  std::optional<std::string> verdict;
};

struct SlurmExecutor::Stage {
  struct Array {
    std::string id;   // Slurm's job id of the array, once submitted
    std::string dir;  // its bundle files and end markers, relative to the run folder
  };
  std::string name;       // the stage's folder: "databases", "searches"
  std::string job_name;   // what its arrays are called in the queue: "panrbh-db"
  const JobSource& jobs;  // made when a bundle is written and to name a failure
  const OnEnd& on_end;
  std::vector<bool> reported;
  size_t unreported = 0;
  std::vector<Array> arrays;
  std::vector<Task> tasks;
  Clock::Time since;
  size_t cursor = 0;  // the next pending task to look at
};

SlurmExecutor::SlurmExecutor(SlurmSettings settings, platform::ProcessRunner& commands,
                             Console& console, const Clock& clock)
    : settings_(std::move(settings)),
      console_(console),
      clock_(clock),
      commands_(commands, kSlurmDir) {}

SlurmExecutor::~SlurmExecutor() = default;

void SlurmExecutor::stop(bool force) {
  {
    std::lock_guard lock(mu_);
    stopping_.store(true);
    if (force) force_.store(true);
  }
  wake_.notify_all();
}

bool SlurmExecutor::prepare() {
  prepared_ = true;
  if (settings_.program.empty() || settings_.run_dir.empty()) {
    failure_ = Status::failure(
        "cannot run on Slurm: the " +
        std::string(settings_.program.empty() ? "path of panrbh itself" : "run folder's path") +
        " cannot be found");
    return false;
  }
  if (Status st = platform::make_dirs(kSlurmDir); !st.ok()) {
    failure_ = not_prepared(st);
    return false;
  }
  slurm::SlurmCommands::Output config = commands_.run({"scontrol", "show", "config"});
  std::optional<slurm::ClusterLimits> limits;
  if (config.ok()) limits = slurm::parse_config(config.out);
  if (!limits) {
    failure_ =
        Status::failure("cannot read the Slurm cluster's configuration: " +
                        (config.ok() ? std::string("scontrol show config names no MaxArraySize")
                                     : config.status().text()));
    return false;
  }
  limits_ = *limits;

  // Arrays that a run in this folder left when it was killed outright would go on writing into
  // it: they are cancelled before anything of this run is laid out.
  if (platform::Result<std::string> left = platform::read_whole(kArraysFile); left.ok()) {
    const std::vector<std::string> ids = slurm::decode_array_ids(*left);
    if (!ids.empty()) {
      console_.tell(notes::cancelling_left_arrays(joined(ids, ' ')));
      // Those that will not go stay listed for the next run.
      if (!cancel_arrays(ids)) live_arrays_ = ids;
    }
  }
  // The folders of an earlier run's stages and its task logs.
  for (const std::string& name : platform::list_dir(kSlurmDir).value()) {
    const std::string path = platform::join(kSlurmDir, name);
    if (platform::entry_kind(path) == platform::EntryKind::Directory) {
      static_cast<void>(platform::remove_tree(path));
    }
  }
  save_array_ids();
  for (Status st : {platform::make_dirs(kLogDir), platform::replace_file(kStubFile, kStub)}) {
    if (!st.ok()) {
      failure_ = not_prepared(st);
      return false;
    }
  }
  return true;
}

void SlurmExecutor::run(const JobStage& job_stage, const JobSource& jobs, const OnEnd& on_end) {
  if (jobs.count == 0 || stopping_.load() || !failure_.ok()) return;
  started_ += jobs.count;
  if (!prepared_ && !prepare()) return;

  Stage stage{job_stage.name, job_stage.job_name, jobs, on_end, {}, 0, {}, {}, clock_.now()};
  stage.reported.assign(jobs.count, false);
  stage.unreported = jobs.count;
  bool queue_clear;
  if (submit(stage)) {
    queue_clear = wait(stage);
  } else {
    // Nothing of a refused stage is left in the queue; what its tasks finished meanwhile is
    // reported, the rest is not.
    queue_clear = cancel_arrays(submitted_ids(stage));
    collect_ends(stage);
  }
  // Arrays that may still run stay listed, for the next run in this folder to cancel.
  if (!queue_clear) return;
  for (const std::string& id : submitted_ids(stage)) {
    live_arrays_.erase(std::remove(live_arrays_.begin(), live_arrays_.end(), id),
                       live_arrays_.end());
  }
  save_array_ids();
}

bool SlurmExecutor::submit(Stage& stage) {
  const slurm::BundlePlan plan =
      slurm::plan_bundles(stage.jobs.count, limits_, settings_.throttle > 0);
  const std::string stage_dir = platform::join(kSlurmDir, stage.name);
  static_cast<void>(platform::remove_tree(stage_dir));
  for (size_t a = 0; a < plan.arrays; ++a) {
    std::string dir = platform::join(stage_dir, std::to_string(a));
    if (Status st = platform::make_dirs(dir); !st.ok()) {
      failure_ = not_prepared(st);
      return false;
    }
    for (size_t i = 0; i < plan.array_size(a); ++i) {
      Task task;
      task.array = a;
      task.index = i;
      size_t t = a * plan.tasks_per_array + i;
      task.begin = plan.first_job(t);
      task.end = plan.end_job(t);
      if (Status st = platform::replace_file(slurm::bundle_file(dir, i),
                                             slurm::encode_jobs(stage.jobs, task.begin, task.end));
          !st.ok()) {
        failure_ = not_prepared(st);
        return false;
      }
      stage.tasks.push_back(task);
    }
    stage.arrays.push_back({"", dir});
  }

  for (size_t a = 0; a < plan.arrays; ++a) {
    if (stopping_.load()) return true;
    slurm::SlurmCommands::Output r = commands_.run(
        slurm::sbatch_argv(stage.job_name, settings_.sbatch_args, plan.array_size(a),
                           settings_.throttle, settings_.run_dir,
                           platform::join(settings_.run_dir, kLogDir),
                           platform::join(settings_.run_dir, kStubFile)),
        {"PANRBH_EXE=" + settings_.program,
         "PANRBH_TASK_DIR=" + platform::join(settings_.run_dir, stage.arrays[a].dir)});
    std::optional<std::string> id = r.ok() ? slurm::parse_job_id(r.out) : std::nullopt;
    if (!id) {
      // A submission cut short by the interruption is no refusal.
      if (stopping_.load()) return true;
      failure_ = Status::failure(
          "cannot submit the " + stage.name + " to Slurm: " +
          (r.ok() ? "sbatch printed no job id: \"" + r.out + "\"" : r.status().text()));
      return false;
    }
    stage.arrays[a].id = *id;
    live_arrays_.push_back(*id);
    save_array_ids();
  }
  return true;
}

void SlurmExecutor::save_array_ids() {
  static_cast<void>(platform::replace_file(kArraysFile, slurm::encode_array_ids(live_arrays_)));
}

std::vector<std::string> SlurmExecutor::submitted_ids(const Stage& stage) const {
  std::vector<std::string> ids;
  for (const Stage::Array& a : stage.arrays) {
    if (!a.id.empty()) ids.push_back(a.id);
  }
  return ids;
}

bool SlurmExecutor::wait(Stage& stage) {
  Clock::Time next_query = stage.since + kFirstQuery;
  while (stage.unreported > 0) {
    {
      std::unique_lock lock(mu_);
      clock_.wait(wake_, lock, kTick, [this] { return stopping_.load(); });
    }
    if (stopping_.load()) return stop_stage(stage);
    Clock::Time now = clock_.now();
    if (now >= next_query) {
      poll_queue(stage);
      auto period = std::clamp<Clock::Duration>((now - stage.since) / 10, kLeastQueryPeriod,
                                                kMostQueryPeriod);
      next_query = clock_.now() + period;
    }
    for (Task& task : stage.tasks) {
      if (task.open && task.seen != Task::Seen::Pending) read_ends(stage, task);
    }
    // Tasks that the queue listed as pending may have run since: a few of them are looked at
    // each tick, in turn, so that a short task's end is seen before the next query.
    for (size_t looked = 0, reads = 0; looked < stage.tasks.size() && reads < kPendingReadsPerTick;
         ++looked) {
      Task& task = stage.tasks[stage.cursor];
      stage.cursor = (stage.cursor + 1) % stage.tasks.size();
      if (task.open && task.seen == Task::Seen::Pending) {
        read_ends(stage, task);
        ++reads;
      }
    }
    now = clock_.now();
    for (Task& task : stage.tasks) {
      if (task.open && task.seen == Task::Seen::Gone && now >= task.conclude_at) {
        conclude(stage, task);
      }
    }
  }
  return true;
}

void SlurmExecutor::poll_queue(Stage& stage) {
  std::vector<std::string> ids;
  for (size_t a = 0; a < stage.arrays.size(); ++a) {
    bool open = std::any_of(stage.tasks.begin(), stage.tasks.end(),
                            [a](const Task& t) { return t.array == a && t.open; });
    if (open && !stage.arrays[a].id.empty()) ids.push_back(stage.arrays[a].id);
  }
  if (ids.empty()) return;
  slurm::SlurmCommands::Output r =
      commands_.run({"squeue", "-h", "-r", "-j", joined(ids, ','), "-o", "%F %K %T %r"});
  // A failure other than "no such job" (the controller busy or restarting) tells nothing; one
  // that goes on for long is worth a note, since tasks that vanish meanwhile go unseen.
  if (!r.ok() && !r.no_such_job()) {
    Clock::Time now = clock_.now();
    if (!squeue_failing_since_) squeue_failing_since_ = now;
    if (!squeue_failure_noted_ && now - *squeue_failing_since_ >= kQueueFailureNote) {
      const auto minutes =
          std::chrono::duration_cast<std::chrono::minutes>(now - *squeue_failing_since_);
      console_.tell(notes::squeue_failing(static_cast<long>(minutes.count()), r.status().text()));
      squeue_failure_noted_ = true;
    }
    return;
  }
  squeue_failing_since_.reset();
  squeue_failure_noted_ = false;
  std::set<std::pair<std::string, size_t>> pending, active;
  if (r.ok()) {
    for (const slurm::QueuedTask& q : slurm::parse_squeue(r.out)) {
      (q.state == "PENDING" ? pending : active).insert({q.array_id, q.index});
      // A task that will wait until someone acts would leave the run waiting without a word.
      if (q.state == "PENDING" && slurm::pending_for_good(q.reason) &&
          held_reasons_.insert(q.reason).second) {
        console_.tell(notes::tasks_held(q.array_id, q.reason));
      }
    }
  }
  for (Task& task : stage.tasks) {
    if (!task.open) continue;
    std::pair<std::string, size_t> key{stage.arrays[task.array].id, task.index};
    if (pending.count(key)) {
      task.seen = Task::Seen::Pending;  // not started yet, or requeued
    } else if (active.count(key)) {
      task.seen = Task::Seen::Active;
      task.started = true;
    } else if (task.seen != Task::Seen::Gone) {
      task.seen = Task::Seen::Gone;
      task_gone(stage, task);
    }
  }
}

void SlurmExecutor::task_gone(Stage& stage, Task& task) {
  read_ends(stage, task);
  if (!task.open) return;
  // Slurm keeps the record of an ended task for a few minutes (MinJobAge): ask it now.
  const std::string id = task_id(stage.arrays[task.array].id, task.index);
  slurm::SlurmCommands::Output r = commands_.run({"scontrol", "-o", "show", "job", id});
  task.verdict = r.ok() ? slurm::job_verdict(r.out) : std::nullopt;
  bool completed = task.verdict && task.verdict->rfind("state COMPLETED", 0) == 0;
  task.conclude_at = clock_.now() + (completed ? kCompletedGrace : kGrace);
}

void SlurmExecutor::conclude(Stage& stage, Task& task) {
  read_ends(stage, task);
  if (!task.open) return;
  const std::string id = task_id(stage.arrays[task.array].id, task.index);
  const std::string log_path = task_log(id);
  platform::Result<std::string> log = platform::read_whole(log_path);
  std::string verdict;
  if (task.verdict) {
    verdict = *task.verdict;
  } else {
    std::optional<std::string> said = log.ok() ? slurm::log_verdict(*log) : std::nullopt;
    verdict = said ? "its log says: " + *said : "it left the queue without a trace";
  }
  // A log with a note of the task's own may tell why (a task that could not read its bundle).
  if (log.ok() && log->find(kNotePrefix) != std::string::npos) verdict += "; see " + log_path;
  for (size_t j = task.begin; j < task.end; ++j) {
    JobEnd end;
    end.kind = JobEnd::Kind::Failed;
    end.error = "Slurm task " + id + " ended without finishing " +
                stage.jobs.make(j).output.final_path + " (" + verdict + ")";
    report(stage, j, end);
  }
  task.failed = true;
  close_task(stage, task);
}

void SlurmExecutor::read_ends(Stage& stage, Task& task) {
  const std::string path = slurm::ends_file(stage.arrays[task.array].dir, task.index);
  std::optional<platform::FileStamp> stamp = platform::file_stamp(path);
  if (!stamp || stamp == task.ends_stamp) return;
  platform::Result<std::string> text = platform::read_whole(path);
  if (!text.ok()) return;
  std::optional<std::vector<slurm::TaskEnd>> ends = slurm::decode_ends(*text);
  if (!ends) return;
  task.ends_stamp = stamp;
  task.started = true;
  for (const slurm::TaskEnd& e : *ends) {
    if (e.job >= task.end - task.begin) continue;
    if (e.end.kind == JobEnd::Kind::Failed) task.failed = true;
    report(stage, task.begin + e.job, e.end);
  }
  for (size_t j = task.begin; j < task.end; ++j) {
    if (!stage.reported[j]) return;
  }
  close_task(stage, task);
}

void SlurmExecutor::close_task(Stage& stage, Task& task) {
  task.open = false;
  // Every end of the task is told: its files go, so that a stage of thousands of tasks leaves
  // only those of the tasks still to end, and the logs of those that failed.
  const Stage::Array& array = stage.arrays[task.array];
  std::vector<std::string> files = {slurm::bundle_file(array.dir, task.index),
                                    slurm::ends_file(array.dir, task.index)};
  if (!task.failed) files.push_back(task_log(task_id(array.id, task.index)));
  for (const std::string& file : files) static_cast<void>(platform::remove_file(file));
}

void SlurmExecutor::report(Stage& stage, size_t job, const JobEnd& end) {
  if (stage.reported[job]) return;
  stage.reported[job] = true;
  --stage.unreported;
  ++finished_;
  stage.on_end(job, end);
}

void SlurmExecutor::collect_ends(Stage& stage) {
  for (Task& task : stage.tasks) {
    if (!task.open || stage.arrays[task.array].id.empty()) continue;
    task.ends_stamp.reset();
    read_ends(stage, task);
  }
}

bool SlurmExecutor::stop_stage(Stage& stage) {
  bool queue_clear = cancel_arrays(submitted_ids(stage));
  collect_ends(stage);
  // A task that had started was running the first of its jobs without a marker: that one is
  // stopped; the jobs after it never started and are not reported.
  for (Task& task : stage.tasks) {
    if (!task.open || stage.arrays[task.array].id.empty()) continue;
    const std::string log = task_log(task_id(stage.arrays[task.array].id, task.index));
    if (!task.started && platform::entry_kind(log) != platform::EntryKind::Regular) continue;
    for (size_t j = task.begin; j < task.end; ++j) {
      if (stage.reported[j]) continue;
      JobEnd end;
      end.kind = JobEnd::Kind::Stopped;
      report(stage, j, end);
      break;
    }
  }
  return queue_clear;
}

bool SlurmExecutor::cancel_arrays(const std::vector<std::string>& ids) {
  if (ids.empty()) return true;
  // A forced stop kills the tasks' processes first: once cancelled, a task in its ending takes
  // no more signals, and its processes get SIGKILL only after the cluster's KillWait.
  bool killed = false;
  auto kill_tasks = [&] {
    std::vector<std::string> argv = {"scancel", "--full", "--signal=KILL"};
    argv.insert(argv.end(), ids.begin(), ids.end());
    static_cast<void>(commands_.run(argv));
    killed = true;
  };
  if (force_.load()) kill_tasks();
  std::vector<std::string> argv = {"scancel"};
  argv.insert(argv.end(), ids.begin(), ids.end());
  if (Status st = commands_.run(argv).status(); !st.ok()) console_.tell(st);
  const Clock::Time deadline =
      clock_.now() + std::chrono::seconds(limits_.kill_wait_seconds) + kCancelMargin;
  while (true) {
    if (force_.load() && !killed) kill_tasks();
    if (commands_.run({"squeue", "-h", "-j", joined(ids, ','), "-o", "%i"}).lists_nothing()) {
      return true;
    }
    if (clock_.now() >= deadline) break;
    clock_.sleep(kCancelPoll);
  }
  console_.tell(notes::tasks_still_listed(joined(ids, ' '), joined(ids, ',')));
  return false;
}

}  // namespace panrbh
