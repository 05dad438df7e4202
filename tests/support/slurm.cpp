/*
 * Asks a Slurm cluster about its state through its command-line tools and turns their text into
 * values that tests can compare. Each query runs one command to its end and parses the captured
 * output. Task names of the form "<array>_<index>" are the common currency: the log listing and
 * the cluster's records both yield them, and tasks_by_array groups them.
 */
#include "support/slurm.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "support/scratch.h"

namespace panrbh::testing {

std::string slurm_unavailable() {
  RunResult r = run_program({"sinfo", "-h", "-o", "%T"}, ".");
  if (r.status == -1) return "no Slurm cluster: sinfo cannot be started";
  // A node that serves jobs may show as idle, mixed, allocated, completing (ending another
  // test's tasks) or planned (kept for pending ones); one that is down or drained does not.
  for (const char* state : {"idle", "mixed", "allocated", "completing", "planned"}) {
    // The output may hold one line per node or group of nodes; a single serving state anywhere in
    // it is enough.
    if (r.status == 0 && r.out.find(state) != std::string::npos) return {};
  }
  return "no Slurm cluster answers (sinfo: status " + std::to_string(r.status) + ", \"" + r.out +
         r.err + "\"); start one with: bash scripts/slurm-cluster.sh start";
}

bool slurm_required() {
  const char* v = std::getenv("PANRBH_SLURM_REQUIRED");
  // Unset, empty and "0" mean no; any other value, even "no", means yes.
  return v != nullptr && *v != '\0' && std::string(v) != "0";
}

size_t slurm_max_array_size() {
  RunResult r = run_program({"scontrol", "show", "config"}, ".");
  size_t at = r.out.find("MaxArraySize");
  if (at == std::string::npos) return 0;
  at = r.out.find('=', at);
  if (at == std::string::npos) return 0;
  // strtoul skips the blanks after '=' and stops at the first character that is no digit, so
  // "MaxArraySize = 1001" gives 1001.
  return static_cast<size_t>(std::strtoul(r.out.c_str() + at + 1, nullptr, 10));
}

std::vector<std::string> still_queued(const std::vector<std::string>& ids) {
  if (ids.empty()) return {};
  std::string list;
  // Joins the ids for -j, so 12 and 15 become "12,15".
  for (const std::string& id : ids) list += (list.empty() ? "" : ",") + id;
  RunResult r = run_program({"squeue", "-h", "-j", list, "-o", "%i %T"}, ".");
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < r.out.size()) {
    size_t nl = r.out.find('\n', at);
    if (nl == std::string::npos) nl = r.out.size();
    // Empty lines are dropped, and a last line without a newline still counts.
    if (nl > at) lines.push_back(r.out.substr(at, nl - at));
    at = nl + 1;
  }
  return lines;
}

std::map<std::string, std::vector<size_t>> tasks_by_array(const std::vector<std::string>& tasks) {
  std::map<std::string, std::vector<size_t>> by_array;
  for (const std::string& task : tasks) {
    const size_t us = task.rfind('_');
    if (us == std::string::npos) continue;
    // "4100_3" files index 3 under array "4100". What follows the underscore has to begin with a
    // number, as stoul throws otherwise. Indices are kept as numbers so that 10 sorts after 9.
    by_array[task.substr(0, us)].push_back(static_cast<size_t>(std::stoul(task.substr(us + 1))));
  }
  for (auto& [id, indices] : by_array) std::sort(indices.begin(), indices.end());
  return by_array;
}

std::map<std::string, std::vector<size_t>> logged_tasks(const std::string& run_dir) {
  std::vector<std::string> tasks;
  for (const std::string& name : list(run_dir + "/.panrbh/slurm/logs")) {
    const size_t dot = name.rfind(".log");
    // For "4100_3.log" the underscore at 4 comes before the dot at 6, and "4100_3" is kept. A name
    // without an underscore gives npos, which is never below dot, so it is left out.
    if (dot != std::string::npos && name.find('_') < dot) tasks.push_back(name.substr(0, dot));
  }
  return tasks_by_array(tasks);
}

std::vector<std::string> cluster_tasks_in(const std::string& run_dir) {
  RunResult r = run_program({"scontrol", "-o", "show", "job"}, ".");
  // The tasks run in the folder as panrbh names it, with every link resolved.
  const std::string dir = std::filesystem::weakly_canonical(run_dir).string();
  // The value of "key=" in a line of blank-separated fields.
  auto field = [](const std::string& line, const std::string& key) {
    // The leading blank keeps a key from matching the tail of a longer one, as "JobId" would in
    // "ArrayJobId=". It is also why each line is given a blank in front: its first field can then
    // be found too.
    const size_t at = line.find(" " + key + "=");
    if (at == std::string::npos) return std::string();
    const size_t from = at + key.size() + 2;
    return line.substr(from, line.find(' ', from) - from);
  };
  std::vector<std::string> tasks;
  size_t at = 0;
  while (at < r.out.size()) {
    size_t nl = r.out.find('\n', at);
    if (nl == std::string::npos) nl = r.out.size();
    const std::string line = " " + r.out.substr(at, nl - at);
    at = nl + 1;
    const std::string array = field(line, "ArrayJobId"), index = field(line, "ArrayTaskId");
    if (field(line, "WorkDir") != dir || array.empty() || index.empty()) continue;
    // Slurm shows tasks still pending together as one record with a range such as "3-5"; only
    // records of a single task pass.
    if (index.find_first_not_of("0123456789") == std::string::npos) {
      tasks.push_back(array + "_" + index);
    }
  }
  return tasks;
}

}  // namespace panrbh::testing
