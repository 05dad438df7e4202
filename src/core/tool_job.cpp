#include "core/tool_job.h"

#include <chrono>
#include <thread>

#include "core/layout.h"
#include "platform/fs.h"

namespace panrbh {

namespace {

// A strain file whose path the tools would split reaches them through a link of a plain name
// beside the output in the making. Returns the link's path, or an empty text when none is needed
// or it cannot be made (the tool then gets the path itself and reports what it makes of it).
std::string plain_link(const std::string& path, const ToolOutput& out) {
  if (!blast_splits(path)) return {};
  std::string target = path;
  if (!platform::is_absolute(target)) target = platform::join(platform::current_dir(), target);
  std::string link = platform::parent(out.temp_path) + ".fasta";
  static_cast<void>(platform::remove_file(link));
  if (!platform::make_link(target, link).ok()) return {};
  return link;
}

// A terminal's Ctrl-C reaches the tools as well as the run, and a tool may die of it before the
// run has taken the same signal. So a tool ended by such a request gives the run a moment to
// record its own interruption before its end counts as a failure.
bool stopped_by_interruption(const std::atomic<bool>& stopping,
                             const platform::ProcessOutcome& outcome) {
  if (stopping.load()) return true;
  if (!outcome.ended_by_request()) return false;
  for (int i = 0; i < 100 && !stopping.load(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return stopping.load();
}

}  // namespace

JobEnd run_tool_job(platform::ProcessRunner& runner, const ToolJob& job,
                    const std::atomic<bool>& stopping) {
  const ToolOutput& out = job.output;
  std::vector<std::string> argv = job.argv;
  if (job.out_arg < argv.size()) argv[job.out_arg] = out.temp_path;
  std::string link;
  if (out.kind == ToolOutput::Kind::Database) {
    static_cast<void>(platform::make_dirs(platform::parent(out.temp_path)));
  }
  if (job.link_arg < argv.size()) {
    link = plain_link(argv[job.link_arg], out);
    if (!link.empty()) argv[job.link_arg] = link;
  }
  platform::ProcessOutcome outcome = runner.run(argv);
  if (!link.empty()) static_cast<void>(platform::remove_file(link));

  JobEnd end;
  if (!outcome.ok() && stopped_by_interruption(stopping, outcome)) {
    discard(out, false);
    end.kind = JobEnd::Kind::Stopped;
    end.started = outcome.kind != platform::ProcessOutcome::Kind::StartFailed;
    return end;
  }
  if (outcome.ok()) {
    platform::Status st = promote(out);
    if (st.ok()) return end;
    end.error = st.text();
  } else {
    end.error = outcome.error_text();
    discard(out, true);
  }
  end.kind = JobEnd::Kind::Failed;
  return end;
}

}  // namespace panrbh
