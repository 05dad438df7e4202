#include "core/tool_job.h"

#include <chrono>
#include <string_view>
#include <thread>
#include <vector>

#include "core/layout.h"
#include "platform/file.h"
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

// The last few lines of a tool's standard error, each cut to a sensible length.
std::string last_lines(const std::string& path) {
  constexpr size_t kLines = 5;
  constexpr size_t kWidth = 300;
  platform::Result<std::string> text = platform::read_whole(path);
  if (!text.ok()) return {};
  std::vector<std::string_view> lines;
  std::string_view rest = *text;
  while (!rest.empty()) {
    size_t lf = rest.find('\n');
    std::string_view line = rest.substr(0, lf);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) lines.push_back(line.substr(0, kWidth));
    rest.remove_prefix(lf == std::string_view::npos ? rest.size() : lf + 1);
  }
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
  std::vector<std::string> argv = job.argv;
  if (job.out_arg < argv.size()) argv[job.out_arg] = out.temp_path;
  std::string link;
  if (out.kind != ToolOutput::Kind::HitTable) {
    static_cast<void>(platform::make_dirs(platform::parent(out.temp_path)));
  }
  if (job.link_arg < argv.size()) {
    link = plain_link(argv[job.link_arg], out);
    if (!link.empty()) argv[job.link_arg] = link;
  }
  // The tool's standard error is kept in a file, to show why it failed.
  platform::StartOptions options;
  options.stderr_path = out.log_path;
  if (job.output_on_stdout) options.stdout_path = out.temp_path;
  platform::ProcessOutcome outcome = runner.run(argv, options);
  if (!link.empty()) static_cast<void>(platform::remove_file(link));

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
  std::string why = "panrbh: " + job.output.label() + " failed: " + end.error;
  if (end.log_tail.empty()) return why;
  why += "; its last messages (" + job.output.log_path + "):";
  std::string_view tail = end.log_tail;
  while (!tail.empty()) {
    size_t lf = tail.find('\n');
    why += "\n  ";
    why += tail.substr(0, lf);
    tail.remove_prefix(lf == std::string_view::npos ? tail.size() : lf + 1);
  }
  return why;
}

}  // namespace panrbh
