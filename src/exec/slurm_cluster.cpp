/*
 * Reads what Slurm's commands print, plans how jobs are spread over array tasks, and builds
 * sbatch's arguments. SlurmCommands::run() is the one place that starts a process; the readers and
 * the planner work only on the text and numbers they are given. The limits from parse_config() go
 * into plan_bundles(), which sizes the arrays by them. Text a reader cannot make sense of is
 * skipped or gives an empty result, not an error.
 */
#include "exec/slurm_cluster.h"

#include <algorithm>

#include "core/line_reader.h"
#include "core/numbers.h"
#include "platform/file.h"
#include "platform/fs.h"

namespace panrbh::slurm {

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) {
    s.remove_prefix(1);
  }
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

// A negative number is refused before the cast, which would turn it into a huge count.
std::optional<size_t> parse_count(std::string_view text) {
  auto n = parse_int64(text);
  if (!n || *n < 0) return std::nullopt;
  return static_cast<size_t>(*n);
}

// "Name=value" among the words of a line (separated by blanks or line ends); empty when absent.
std::string_view word_value(std::string_view line, std::string_view name) {
  size_t at = 0;
  while (at < line.size()) {
    size_t end = line.find_first_of(" \t\r\n", at);
    if (end == std::string_view::npos) end = line.size();
    std::string_view word = line.substr(at, end - at);
    // The name must start the word and be followed at once by '=', so "State" does not match
    // "JobState=FAILED". Blanks in a row give empty words, which fail the length test.
    if (word.size() > name.size() && word.substr(0, name.size()) == name &&
        word[name.size()] == '=') {
      return word.substr(name.size() + 1);
    }
    at = end + 1;
  }
  return {};
}

// Division rounded up: 10 by 4 gives 3. b must not be 0.
size_t ceil_div(size_t a, size_t b) {
  return (a + b - 1) / b;
}

}  // namespace

size_t ClusterLimits::tasks_per_array() const {
  // At least 1 even for a listed size of 0, since plan_bundles() divides by the result.
  size_t n = std::max<size_t>(max_array_size, 1);
  if (max_array_tasks > 0) n = std::min(n, max_array_tasks);
  return n;
}

std::optional<ClusterLimits> parse_config(std::string_view text) {
  ClusterLimits limits;
  bool found = false;
  for_each_line(text, [&](std::string_view line) {
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) return;
    std::string_view key = trim(line.substr(0, eq));
    std::string_view value = trim(line.substr(eq + 1));
    if (key == "MaxArraySize") {
      if (auto n = parse_count(value)) {
        limits.max_array_size = *n;
        // Only a readable MaxArraySize counts as found; the other limits keep their defaults when
        // absent or unreadable.
        found = true;
      }
    } else if (key == "KillWait") {
      // "30 sec"
      if (auto n = parse_count(value.substr(0, value.find(' ')))) {
        // The cap of an hour also keeps the value within an int.
        limits.kill_wait_seconds = static_cast<int>(std::min<size_t>(*n, 3600));
      }
    } else if (key == "SchedulerParameters") {
      // "batch_sched_delay=0,max_array_tasks=5" or "(null)"
      while (!value.empty()) {
        size_t comma = value.find(',');
        std::string_view item = value.substr(0, comma);
        constexpr std::string_view kMaxTasks = "max_array_tasks=";
        if (item.substr(0, kMaxTasks.size()) == kMaxTasks) {
          if (auto n = parse_count(item.substr(kMaxTasks.size()))) limits.max_array_tasks = *n;
        }
        // Without this exit after the last item, npos + 1 would wrap to 0, remove nothing and loop
        // forever.
        if (comma == std::string_view::npos) break;
        value.remove_prefix(comma + 1);
      }
    }
  });
  if (!found) return std::nullopt;
  return limits;
}

// With 2500 tasks at 1001 per array, arrays 0 and 1 are full and array 2 starts at task 2002 and
// holds 498. The array must be below the plan's count, or the subtraction wraps.
size_t BundlePlan::array_size(size_t array) const {
  size_t first = array * tasks_per_array;
  return std::min(tasks_per_array, tasks - first);
}

BundlePlan plan_bundles(size_t jobs, const ClusterLimits& limits, bool throttled) {
  BundlePlan plan;
  plan.jobs = jobs;
  // A plan without jobs has no tasks either, so first_job() and end_job(), which divide by tasks,
  // must not be called on it.
  if (jobs == 0) return plan;
  plan.tasks_per_array = limits.tasks_per_array();
  // For 10000 jobs and 1001 tasks per array, the unthrottled ceiling is min(2500, 8008) = 2500,
  // which gives 4 jobs a task and 3 arrays. Throttled, the ceiling is 1001, which gives bundles of
  // 10, 1000 tasks and a single array.
  const size_t most_tasks =
      std::min(kTargetTasks, throttled ? plan.tasks_per_array : kMaxArrays * plan.tasks_per_array);
  // Rounded up, so that the number of tasks cannot exceed the ceiling.
  const size_t bundle = ceil_div(jobs, most_tasks);
  plan.tasks = ceil_div(jobs, bundle);
  plan.arrays = ceil_div(plan.tasks, plan.tasks_per_array);
  return plan;
}

std::vector<QueuedTask> parse_squeue(std::string_view text) {
  std::vector<QueuedTask> tasks;
  for_each_line(text, [&](std::string_view line) {
    line = trim(line);
    size_t s1 = line.find(' ');
    if (s1 == std::string_view::npos) return;
    size_t s2 = line.find(' ', s1 + 1);
    // A line needs at least an id, an index field and something after them; others are skipped.
    if (s2 == std::string_view::npos) return;
    std::string_view id = line.substr(0, s1);
    std::string_view indices = line.substr(s1 + 1, s2 - s1 - 1);
    std::string_view rest = trim(line.substr(s2 + 1));
    std::string_view state = rest.substr(0, rest.find(' '));
    std::string_view reason =
        state.size() < rest.size() ? trim(rest.substr(state.size() + 1)) : std::string_view();
    // "7", or a list of pending tasks folded together: "[3-5,7%2]".
    if (!indices.empty() && indices.front() == '[') indices.remove_prefix(1);
    if (!indices.empty() && indices.back() == ']') indices.remove_suffix(1);
    // Drops the throttle: "3-5,7%2" becomes "3-5,7", which the loop below opens into 3, 4, 5 and
    // 7.
    indices = indices.substr(0, indices.find('%'));
    while (!indices.empty()) {
      size_t comma = indices.find(',');
      std::string_view item = indices.substr(0, comma);
      size_t dash = item.find('-');
      auto first = parse_count(item.substr(0, dash));
      // A single index is a range of itself. An item that is unreadable or runs backwards adds
      // nothing, and the items after it are still read.
      auto last = dash == std::string_view::npos ? first : parse_count(item.substr(dash + 1));
      if (first && last && *first <= *last) {
        for (size_t i = *first; i <= *last; ++i) {
          tasks.push_back({std::string(id), i, std::string(state), std::string(reason)});
        }
      }
      if (comma == std::string_view::npos) break;
      indices.remove_prefix(comma + 1);
    }
  });
  return tasks;
}

bool pending_for_good(std::string_view reason) {
  for (std::string_view r :
       {"PartitionConfig", "BadConstraints", "DependencyNeverSatisfied", "JobHeldAdmin",
        "JobHeldUser", "InvalidAccount", "InvalidQOS", "AccountNotAllowed", "QOSNotAllowed",
        "PartNodeLimit", "PartitionNodeLimit", "PartitionTimeLimit"}) {
    // The whole reason must match; one that is not listed, such as "Priority", counts as a wait
    // that can end by itself.
    if (reason == r) return true;
  }
  return false;
}

std::optional<std::string> job_verdict(std::string_view scontrol_line) {
  std::string_view state = word_value(scontrol_line, "JobState");
  // The state is what makes the text a job record; reason and exit code are added only when
  // present.
  if (state.empty()) return std::nullopt;
  std::string text = "state " + std::string(state);
  std::string_view reason = word_value(scontrol_line, "Reason");
  if (!reason.empty() && reason != "None") text += ", reason " + std::string(reason);
  std::string_view code = word_value(scontrol_line, "ExitCode");
  if (!code.empty()) text += ", exit code " + std::string(code);
  return text;
}

std::optional<std::string> log_verdict(std::string_view log) {
  std::string found;
  for_each_line(log, [&](std::string_view line) {
    size_t open = line.find("*** ");
    if (open == std::string_view::npos) return;
    size_t close = line.rfind(" ***");
    // In "*** ***" one blank serves both marks, so close equals open + 3 and there is no text
    // between them.
    if (close == std::string_view::npos || close <= open + 3) return;
    // Each later match replaces the earlier one, so the last one in the log stands.
    found = std::string(line.substr(open + 4, close - open - 4));
  });
  if (found.empty()) return std::nullopt;
  return found;
}

std::optional<std::string> parse_job_id(std::string_view text) {
  text = trim(text);
  // Cuts off the cluster name: "123;cluster" becomes "123". What is left must be digits only, so a
  // message is not taken for an id.
  text = text.substr(0, text.find(';'));
  if (text.empty() ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  return std::string(text);
}

std::string log_pattern(const std::string& log_dir) {
  if (log_dir.find('\\') != std::string::npos) return "/dev/null";
  std::string out;
  for (char c : log_dir) {
    out += c;
    // A folder "/data/50%" becomes "/data/50%%", while the pattern joined on below keeps its
    // single signs for sbatch to expand.
    if (c == '%') out += '%';
  }
  return platform::join(out, "%A_%a.log");
}

std::vector<std::string> sbatch_argv(const std::string& job_name,
                                     const std::vector<std::string>& user_args, size_t tasks,
                                     int throttle, const std::string& run_dir,
                                     const std::string& log_dir, const std::string& script) {
  std::vector<std::string> argv = {"sbatch", "--parsable", "--job-name=" + job_name,
                                   "--cpus-per-task=1"};
  argv.insert(argv.end(), user_args.begin(), user_args.end());
  // Indices start at 0: 10 tasks with a throttle of 4 give "--array=0-9%4". At least one task is
  // needed, as 0 - 1 would wrap.
  std::string array = "--array=0-" + std::to_string(tasks - 1);
  if (throttle > 0) array += "%" + std::to_string(throttle);
  argv.push_back(array);
  argv.push_back("--chdir=" + run_dir);
  argv.push_back("--output=" + log_pattern(log_dir));
  argv.push_back("--export=ALL");
  argv.push_back(script);
  return argv;
}

bool SlurmCommands::Output::no_such_job() const {
  return err.find("Invalid job id") != std::string::npos;
}

bool SlurmCommands::Output::lists_nothing() const {
  // Slurm refusing the id means the job has left the queue. Another failure gives false, so a
  // command that merely went wrong is not read as an empty queue.
  if (!ok()) return no_such_job();
  return out.find_first_not_of(" \t\r\n") == std::string::npos;
}

platform::Status SlurmCommands::Output::status() const {
  if (ok()) return {};
  // A command that did not start has no messages of its own to add.
  if (outcome.kind == platform::ProcessOutcome::Kind::StartFailed) {
    return platform::Status::failure(outcome.error_text());
  }
  std::string text = outcome.program + ": " + outcome.error_text();
  std::string message;
  for_each_line(err, [&](std::string_view line) {
    line = trim(line);
    if (line.empty()) return;
    // The message lines are joined with "; " to keep the status on one line.
    if (!message.empty()) message += "; ";
    message += line;
  });
  if (!message.empty()) text += ": " + message;
  return platform::Status::failure(text);
}

SlurmCommands::Output SlurmCommands::run(const std::vector<std::string>& argv,
                                         const std::vector<std::string>& env) {
  platform::StartOptions options;
  options.stdout_path = platform::join(scratch_dir_, "command.out");
  options.stderr_path = platform::join(scratch_dir_, "command.err");
  options.env = env;
  Output result;
  result.outcome = runner_.run(argv, options);
  // When nothing started, the two files could still hold an earlier command's text, as every
  // command uses the same names.
  if (result.outcome.kind != platform::ProcessOutcome::Kind::StartFailed) {
    result.out = platform::read_whole(options.stdout_path).value();
    result.err = platform::read_whole(options.stderr_path).value();
  }
  return result;
}

}  // namespace panrbh::slurm
