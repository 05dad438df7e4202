#include "exec/slurm_executor.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <set>
#include <thread>
#include <utility>

#include "core/console.h"
#include "core/finished_outputs.h"
#include "exec/slurm_files.h"
#include "exec/slurm_task.h"
#include "platform/file.h"
#include "platform/fs.h"

namespace panrbh {

namespace {

using Clock = std::chrono::steady_clock;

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

// Removes a folder with its files and the files of its folders.
void remove_tree(const std::string& dir) {
  platform::Result<std::vector<std::string>> names = platform::list_dir(dir);
  if (names.ok()) {
    for (const std::string& name : *names) {
      std::string path = platform::join(dir, name);
      if (platform::entry_kind(path) == platform::EntryKind::Directory) {
        platform::remove_flat_dir(path);
      } else {
        static_cast<void>(platform::remove_file(path));
      }
    }
  }
  static_cast<void>(platform::remove_dir(dir));
}

std::string joined(const std::vector<std::string>& ids, char sep) {
  std::string out;
  for (const std::string& id : ids) {
    if (!out.empty()) out += sep;
    out += id;
  }
  return out;
}

// sbatch expands '%' patterns in --output, also in the folder part: a '%' of the run folder's
// path is doubled. A backslash there turns every pattern off, so such a run keeps no task logs.
std::string output_pattern(const std::string& run_dir) {
  std::string dir = platform::join(run_dir, kLogDir);
  if (dir.find('\\') != std::string::npos) return "/dev/null";
  std::string out;
  for (char c : dir) {
    out += c;
    if (c == '%') out += '%';
  }
  return platform::join(out, "%A_%a.log");
}

bool invalid_job_id(const slurm::SlurmCommands::Output& r) {
  return r.err.find("Invalid job id") != std::string::npos;
}

bool queue_empty(const slurm::SlurmCommands::Output& r) {
  if (!r.ok()) return invalid_job_id(r);
  return r.out.find_first_not_of(" \t\r\n") == std::string::npos;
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
  std::optional<platform::FileStamp> ends_stamp;
  Clock::time_point conclude_at;
  std::string verdict;  // how Slurm says the task ended, once it has left the queue
};

struct SlurmExecutor::Stage {
  struct Array {
    std::string id;   // Slurm's job id of the array, once submitted
    std::string dir;  // its bundle files and end markers, relative to the run folder
  };
  std::string name;  // "databases" or "searches"
  std::vector<ToolJob> jobs;
  const OnEnd& on_end;
  std::vector<bool> reported;
  size_t unreported = 0;
  std::vector<Array> arrays;
  std::vector<Task> tasks;
  Clock::time_point since;
  size_t cursor = 0;  // the next pending task to look at
};

SlurmExecutor::SlurmExecutor(SlurmSettings settings, platform::ProcessRunner& commands,
                             Console& console)
    : settings_(std::move(settings)), console_(console), commands_(commands, kSlurmDir) {}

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
    failure_ =
        "cannot run on Slurm: the " +
        std::string(settings_.program.empty() ? "path of panrbh itself" : "run folder's path") +
        " cannot be found";
    return false;
  }
  if (platform::Status st = platform::make_dirs(kSlurmDir); !st.ok()) {
    failure_ = "cannot prepare the Slurm run: " + st.text();
    return false;
  }
  slurm::SlurmCommands::Output config = commands_.run({"scontrol", "show", "config"});
  std::optional<slurm::ClusterLimits> limits;
  if (config.ok()) limits = slurm::parse_config(config.out);
  if (!limits) {
    failure_ = "cannot read the Slurm cluster's configuration: " +
               (config.ok() ? std::string("scontrol show config names no MaxArraySize")
                            : config.failure());
    return false;
  }
  limits_ = *limits;

  // Arrays that a run in this folder left when it was killed outright would go on writing into
  // it: they are cancelled before anything of this run is laid out.
  if (platform::Result<std::string> left = platform::read_whole(kArraysFile); left.ok()) {
    std::vector<std::string> ids;
    size_t at = 0;
    while (at < left->size()) {
      size_t nl = left->find('\n', at);
      if (nl == std::string::npos) nl = left->size();
      if (nl > at) ids.push_back(left->substr(at, nl - at));
      at = nl + 1;
    }
    if (!ids.empty()) {
      console_.note("panrbh: cancelling Slurm arrays that an earlier run in this folder left: " +
                    joined(ids, ' '));
      // Those that will not go stay listed for the next run.
      if (!cancel_arrays(ids)) live_arrays_ = ids;
    }
  }
  for (const char* stage : {"databases", "searches"}) remove_tree(platform::join(kSlurmDir, stage));
  remove_tree(kLogDir);
  save_array_ids();
  for (platform::Status st :
       {platform::make_dirs(kLogDir), platform::replace_file(kStubFile, kStub)}) {
    if (!st.ok()) {
      failure_ = "cannot prepare the Slurm run: " + st.text();
      return false;
    }
  }
  return true;
}

void SlurmExecutor::run(std::vector<ToolJob> jobs, const OnEnd& on_end) {
  if (jobs.empty() || stopping_.load() || !failure_.empty()) return;
  started_ += jobs.size();
  if (!prepared_ && !prepare()) return;

  Stage stage{jobs.front().output.kind == ToolOutput::Kind::Database ? "databases" : "searches",
              std::move(jobs),
              on_end,
              {},
              0,
              {},
              {},
              Clock::now()};
  stage.reported.assign(stage.jobs.size(), false);
  stage.unreported = stage.jobs.size();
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
      slurm::plan_bundles(stage.jobs.size(), limits_, settings_.throttle > 0);
  const std::string stage_dir = platform::join(kSlurmDir, stage.name);
  remove_tree(stage_dir);
  for (size_t a = 0; a < plan.arrays; ++a) {
    std::string dir = platform::join(stage_dir, std::to_string(a));
    if (platform::Status st = platform::make_dirs(dir); !st.ok()) {
      failure_ = "cannot prepare the Slurm run: " + st.text();
      return false;
    }
    for (size_t i = 0; i < plan.array_size(a); ++i) {
      Task task;
      task.array = a;
      task.index = i;
      size_t t = a * plan.tasks_per_array + i;
      task.begin = plan.first_job(t);
      task.end = plan.end_job(t);
      if (platform::Status st = platform::replace_file(
              slurm::bundle_file(dir, i), slurm::encode_jobs(stage.jobs, task.begin, task.end));
          !st.ok()) {
        failure_ = "cannot prepare the Slurm run: " + st.text();
        return false;
      }
      stage.tasks.push_back(task);
    }
    stage.arrays.push_back({"", dir});
  }

  const std::string job_name = stage.name == "databases" ? "panrbh-db" : "panrbh-search";
  for (size_t a = 0; a < plan.arrays; ++a) {
    if (stopping_.load()) return true;
    // The user's arguments follow panrbh's defaults, so that theirs win; the array, the folder,
    // the log and the environment follow theirs, since the tasks depend on them.
    std::vector<std::string> argv = {"sbatch", "--parsable", "--job-name=" + job_name,
                                     "--cpus-per-task=1"};
    argv.insert(argv.end(), settings_.sbatch_args.begin(), settings_.sbatch_args.end());
    std::string array = "--array=0-" + std::to_string(plan.array_size(a) - 1);
    if (settings_.throttle > 0) array += "%" + std::to_string(settings_.throttle);
    argv.push_back(array);
    argv.push_back("--chdir=" + settings_.run_dir);
    argv.push_back("--output=" + output_pattern(settings_.run_dir));
    argv.push_back("--export=ALL");
    argv.push_back(platform::join(settings_.run_dir, kStubFile));
    slurm::SlurmCommands::Output r = commands_.run(
        argv, {"PANRBH_EXE=" + settings_.program,
               "PANRBH_TASK_DIR=" + platform::join(settings_.run_dir, stage.arrays[a].dir)});
    std::string id = r.ok() ? slurm::parse_job_id(r.out) : std::string();
    if (id.empty()) {
      // A submission cut short by the interruption is no refusal.
      if (stopping_.load()) return true;
      failure_ = "cannot submit the " + stage.name + " to Slurm: " +
                 (r.ok() ? "sbatch printed no job id: \"" + r.out + "\"" : r.failure());
      return false;
    }
    stage.arrays[a].id = id;
    live_arrays_.push_back(id);
    save_array_ids();
  }
  return true;
}

void SlurmExecutor::save_array_ids() {
  std::string text;
  for (const std::string& id : live_arrays_) text += id + "\n";
  static_cast<void>(platform::replace_file(kArraysFile, text));
}

std::vector<std::string> SlurmExecutor::submitted_ids(const Stage& stage) const {
  std::vector<std::string> ids;
  for (const Stage::Array& a : stage.arrays) {
    if (!a.id.empty()) ids.push_back(a.id);
  }
  return ids;
}

bool SlurmExecutor::wait(Stage& stage) {
  Clock::time_point next_query = stage.since + kFirstQuery;
  while (stage.unreported > 0) {
    {
      std::unique_lock lock(mu_);
      wake_.wait_for(lock, kTick, [this] { return stopping_.load(); });
    }
    if (stopping_.load()) return stop_stage(stage);
    Clock::time_point now = Clock::now();
    if (now >= next_query) {
      poll_queue(stage);
      auto period = std::clamp<Clock::duration>((now - stage.since) / 10, kLeastQueryPeriod,
                                                kMostQueryPeriod);
      next_query = Clock::now() + period;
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
    now = Clock::now();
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
  if (!r.ok() && !invalid_job_id(r)) {
    Clock::time_point now = Clock::now();
    if (!squeue_failing_since_) squeue_failing_since_ = now;
    if (!squeue_failure_noted_ && now - *squeue_failing_since_ >= kQueueFailureNote) {
      console_.note("panrbh: squeue has failed for " +
                    std::to_string(std::chrono::duration_cast<std::chrono::minutes>(
                                       now - *squeue_failing_since_)
                                       .count()) +
                    " minutes, still waiting for the tasks: " + r.failure());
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
        console_.note("panrbh: Slurm keeps tasks of array " + q.array_id +
                      " pending for the reason " + q.reason +
                      ", which does not pass by itself; fix the job (scontrol update) or stop "
                      "the run with Ctrl-C and change its --sbatch-arg or SBATCH_* settings");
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
  const std::string id = stage.arrays[task.array].id + "_" + std::to_string(task.index);
  slurm::SlurmCommands::Output r = commands_.run({"scontrol", "-o", "show", "job", id});
  task.verdict = r.ok() ? slurm::job_verdict(r.out) : std::string();
  bool completed = task.verdict.rfind("state COMPLETED", 0) == 0;
  task.conclude_at = Clock::now() + (completed ? kCompletedGrace : kGrace);
}

void SlurmExecutor::conclude(Stage& stage, Task& task) {
  read_ends(stage, task);
  if (!task.open) return;
  const std::string id = stage.arrays[task.array].id + "_" + std::to_string(task.index);
  const std::string log_path = platform::join(kLogDir, id + ".log");
  platform::Result<std::string> log = platform::read_whole(log_path);
  std::string verdict = task.verdict;
  if (verdict.empty()) {
    std::string said = log.ok() ? slurm::log_verdict(*log) : std::string();
    verdict = said.empty() ? "it left the queue without a trace" : "its log says: " + said;
  }
  // A log with more than Slurm's own line may tell why (a task that could not read its bundle).
  if (log.ok() && log->find("panrbh: ") != std::string::npos) verdict += "; see " + log_path;
  for (size_t j = task.begin; j < task.end; ++j) {
    JobEnd end;
    end.kind = JobEnd::Kind::Failed;
    end.error = "Slurm task " + id + " ended without finishing " + stage.jobs[j].output.final_path +
                " (" + verdict + ")";
    report(stage, j, end);
  }
  task.open = false;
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
    if (e.job < task.end - task.begin) report(stage, task.begin + e.job, e.end);
  }
  task.open = false;
  for (size_t j = task.begin; j < task.end; ++j) {
    if (!stage.reported[j]) task.open = true;
  }
}

void SlurmExecutor::report(Stage& stage, size_t job, const JobEnd& end) {
  if (stage.reported[job]) return;
  stage.reported[job] = true;
  --stage.unreported;
  ++finished_;
  stage.on_end(stage.jobs[job], end);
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
    const std::string log = platform::join(
        kLogDir, stage.arrays[task.array].id + "_" + std::to_string(task.index) + ".log");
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
  if (slurm::SlurmCommands::Output r = commands_.run(argv); !r.ok()) {
    console_.note("panrbh: " + r.failure());
  }
  const Clock::time_point deadline =
      Clock::now() + std::chrono::seconds(limits_.kill_wait_seconds) + kCancelMargin;
  while (true) {
    if (force_.load() && !killed) kill_tasks();
    if (queue_empty(commands_.run({"squeue", "-h", "-j", joined(ids, ','), "-o", "%i"}))) {
      return true;
    }
    if (Clock::now() >= deadline) break;
    std::this_thread::sleep_for(kCancelPoll);
  }
  console_.note("panrbh: Slurm still lists tasks of the arrays " + joined(ids, ' ') +
                " after cancelling them; check with: squeue -j " + joined(ids, ','));
  return false;
}

}  // namespace panrbh
