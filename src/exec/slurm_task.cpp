/*
 * Runs one array task's bundle of tool jobs in order and rewrites a growing text of end markers
 * after each job that ends. Usable markers of an earlier attempt go into that text first, and
 * their jobs are passed over. The signal watcher shares two atomics with the loop: one ends it,
 * the other becomes the return value.
 */
#include "exec/slurm_task.h"

#include <atomic>
#include <optional>
#include <vector>

#include "core/console.h"
#include "core/finished_outputs.h"
#include "core/notes.h"
#include "core/numbers.h"
#include "core/tool_job.h"
#include "exec/slurm_files.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "platform/system.h"

namespace panrbh {

int run_slurm_task(const std::string& dir, Console& console, platform::ProcessRunner& runner) {
  std::atomic<bool> stopping{false};
  std::atomic<int> stopped_by{0};
  // Made before any other thread, so that every thread leaves the signals to it.
  platform::InterruptWatcher watcher([&](const platform::StopRequest& request, int count) {
    // A failed exchange overwrites its expected value, so each call needs a fresh zero. The first
    // signal's status stays: after 143, a later 130 changes nothing.
    int none = 0;
    stopped_by.compare_exchange_strong(none, request.exit_status);
    stopping.store(true);
    runner.stop_all(count > 1);
  });

  std::optional<std::string> id_text = platform::environment_variable("SLURM_ARRAY_TASK_ID");
  std::optional<int64_t> id = id_text ? parse_int64(*id_text) : std::nullopt;
  // Zero is a valid task number; a negative one must be refused before the cast to size_t turns it
  // into a huge value.
  if (!id || *id < 0) {
    console.tell(notes::task_outside_array());
    return 1;
  }
  const size_t task = static_cast<size_t>(*id);
  const std::string bundle = slurm::bundle_file(dir, task);
  platform::Result<std::string> text = platform::read_whole(bundle);
  if (!text.ok()) {
    console.tell(text.status());
    return 1;
  }
  std::optional<std::vector<ToolJob>> jobs = slurm::decode_jobs(*text);
  if (!jobs) {
    console.tell(notes::not_a_bundle(bundle));
    return 1;
  }

  // A requeued task finds the markers of its earlier attempt: those jobs are not run again, a
  // finished one only as long as its output is still in place.
  const std::string ends_path = slurm::ends_file(dir, task);
  std::string ends;
  std::vector<bool> ended(jobs->size(), false);
  if (platform::Result<std::string> earlier = platform::read_whole(ends_path); earlier.ok()) {
    for (const slurm::TaskEnd& e :
         slurm::decode_ends(*earlier).value_or(std::vector<slurm::TaskEnd>{})) {
      // The range test comes first because it guards the index into ended.
      if (e.job >= jobs->size() || ended[e.job]) continue;
      // A dropped marker also stays out of the text, so the job runs again below and gets a new
      // one.
      if (e.end.kind == JobEnd::Kind::Finished && !is_finished((*jobs)[e.job].output)) continue;
      ended[e.job] = true;
      ends += slurm::encode_end(e);
    }
  }

  for (size_t k = 0; k < jobs->size() && !stopping.load(); ++k) {
    if (ended[k]) continue;
    const ToolJob& job = (*jobs)[k];
    JobEnd end = run_tool_job(runner, job, stopping);
    // Leaving before the append keeps the interrupted job unmarked, so a requeued task runs it
    // again.
    if (end.kind == JobEnd::Kind::Stopped) break;
    if (end.kind == JobEnd::Kind::Failed) {
      console.tell(notes::task_job_failed(job.output.final_path, end.error));
    }
    ends += slurm::encode_end({k, end});
    if (platform::Status st = platform::replace_file(ends_path, ends); !st.ok()) {
      console.tell(notes::end_not_recorded(job.output.final_path, st.text()));
      return 1;
    }
  }
  return stopped_by.load();
}

}  // namespace panrbh
