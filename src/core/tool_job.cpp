#include "core/tool_job.h"

#include <chrono>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "core/layout.h"
#include "core/line_reader.h"
#include "core/notes.h"
#include "platform/file.h"
#include "platform/fs.h"

namespace panrbh {

namespace {

// A strain file whose path the tools would split reaches them through a link of a plain name
// beside the output in the making. Returns the link's path; nothing when none is needed or it
// cannot be made (the tool then gets the path itself and reports what it makes of it).
std::optional<std::string> plain_link(const std::string& path, const ToolOutput& out) {
  if (!blast_splits(path)) return std::nullopt;
  std::string target = path;
  if (!platform::is_absolute(target)) {
    platform::Result<std::string> here = platform::current_dir();
    if (!here.ok()) return std::nullopt;
    target = platform::join(*here, target);
  }
  std::string link = platform::parent(out.temp_path) + ".fasta";
  static_cast<void>(platform::remove_file(link));
  if (!platform::make_link(target, link).ok()) return std::nullopt;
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

// The tool died of a signal that no interruption or termination request sent.
bool crashed(const platform::ProcessOutcome& outcome) {
  return outcome.kind == platform::ProcessOutcome::Kind::Signaled && !outcome.ended_by_request();
}

// The last few lines of a tool's standard error, each cut to a sensible length.
std::string last_lines(const std::string& path) {
  constexpr size_t kLines = 5;
  constexpr size_t kWidth = 300;
  platform::Result<std::string> text = platform::read_whole(path);
  if (!text.ok()) return {};
  std::vector<std::string_view> lines;
  for_each_line(*text, [&](std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) lines.push_back(line.substr(0, kWidth));
  });
  std::string out;
  for (size_t i = lines.size() > kLines ? lines.size() - kLines : 0; i < lines.size(); ++i) {
    out.append(lines[i]);
    out.push_back('\n');
  }
  return out;
}

}  // namespace

JobEnd run_tool_job(platform::ProcessRunner& runner, const ToolJob& job,
                    const std::atomic<bool>& stopping) {
  const ToolOutput& out = job.output;
  // What an earlier run left in the output's place goes first: however this tool ends, nothing
  // older stands there afterwards.
  discard(out, true);
  std::vector<std::string> argv = job.argv;
  if (job.out_arg < argv.size()) argv[job.out_arg] = out.temp_path;
  std::optional<std::string> link;
  if (out.kind != ToolOutput::Kind::HitTable) {
    static_cast<void>(platform::make_dirs(platform::parent(out.temp_path)));
  }
  if (job.link_arg < argv.size()) {
    link = plain_link(argv[job.link_arg], out);
    if (link) argv[job.link_arg] = *link;
  }
  // The tool's standard error is kept in a file, to show why it failed.
  platform::StartOptions options;
  options.stderr_path = out.log_path;
  options.env = job.env;
  if (job.output_on_stdout) options.stdout_path = out.temp_path;
  platform::ProcessOutcome outcome = runner.run(argv, options);
  if (job.retry_if_crashed && crashed(outcome) && !stopped_by_interruption(stopping, outcome)) {
    discard(out, false);
    outcome = runner.run(argv, options);
  }
  if (link) static_cast<void>(platform::remove_file(*link));

  JobEnd end;
  if (!outcome.ok() && stopped_by_interruption(stopping, outcome)) {
    discard(out, false);
    static_cast<void>(platform::remove_file(out.log_path));
    end.kind = JobEnd::Kind::Stopped;
    end.started = outcome.kind != platform::ProcessOutcome::Kind::StartFailed;
    return end;
  }
  if (outcome.ok()) {
    platform::Status st = promote(out);
    if (st.ok()) {
      static_cast<void>(platform::remove_file(out.log_path));
      return end;
    }
    end.error = st.text();
  } else {
    end.error = outcome.error_text();
    discard(out, true);
  }
  end.kind = JobEnd::Kind::Failed;
  end.log_tail = last_lines(out.log_path);
  return end;
}

std::string failure_note(const ToolJob& job, const JobEnd& end) {
  return std::string(kNotePrefix) +
         notes::job_failed(job.output.label(), end.error, job.output.log_path, end.log_tail);
}

}  // namespace panrbh
