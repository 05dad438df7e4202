// The files through which a Slurm run and its array tasks talk, in the run folder's
// .panrbh/slurm/: for each array a folder that holds, per task, its bundle of tool jobs
// (<index>.task, written by the run before it submits) and its end markers (<index>.ends, how
// each job of the bundle ended, rewritten whole by the task after each job); once the run has
// told every end of a task, it removes both and the task's log (but the log of a task with a
// failed job, which its notes name). Every field is written as its length in decimal, ':' and
// its bytes, so any byte (a blank, a line feed, a NUL) can stand in a strain name or an argument
// and arrives whole.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/executor.h"

namespace panrbh::slurm {

// <array_dir>/<index>.task and <array_dir>/<index>.ends.
std::string bundle_file(const std::string& array_dir, size_t index);
std::string ends_file(const std::string& array_dir, size_t index);

// The jobs [begin, end) of a source as a bundle, each made as it is written, and back; nothing
// when the text is not a whole bundle.
std::string encode_jobs(const JobSource& jobs, size_t begin, size_t end);
inline std::string encode_jobs(const std::vector<ToolJob>& jobs, size_t begin, size_t end) {
  return encode_jobs(jobs_of(jobs), begin, end);
}
std::optional<std::vector<ToolJob>> decode_jobs(std::string_view text);

// How the job at position `job` of a bundle ended: Finished, or Failed with its error text and
// the last lines its tool wrote on its standard error.
struct TaskEnd {
  size_t job = 0;
  JobEnd end;
};
// One marker, to be appended to the text of the ends file.
std::string encode_end(const TaskEnd& end);
// Every marker of an ends file, in order; nothing when the text is not a list of whole markers.
std::optional<std::vector<TaskEnd>> decode_ends(std::string_view text);

// The run's arrays that may still have tasks in the queue, kept in .panrbh/slurm/arrays for a
// later run in the folder to cancel: their job ids, one a line.
std::string encode_array_ids(const std::vector<std::string>& ids);
std::vector<std::string> decode_array_ids(std::string_view text);

}  // namespace panrbh::slurm
