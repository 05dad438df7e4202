#include "run/run_folder_check.h"

#include "core/finished_outputs.h"
#include "core/layout.h"
#include "core/notes.h"
#include "platform/fs.h"

namespace panrbh {

namespace {

// The folders a run writes into besides the run folder itself.
constexpr const char* kRunFolders[] = {kDbDir, kBlastoutDir, kFilter1Dir, kFilter2Dir, kStateDir};

// How the folder at canonical path a lies to the one at b: "is", "lies inside", "holds" or "".
const char* relation(const std::string& a, const std::string& b) {
  if (platform::path_within(a, b)) {
    return platform::path_within(b, a) ? "is" : "lies inside";
  }
  return platform::path_within(b, a) ? "holds" : "";
}

}  // namespace

platform::Status check_run_folder(const std::string& input) {
  using platform::Status;
  platform::Result<std::string> in = platform::canonical_path(input);
  platform::Result<std::string> run = platform::canonical_path(".");
  if (!in.ok() || !run.ok()) {
    // Without both paths at hand, the one case that can still be told is the same folder.
    if (!platform::same_entry(input, ".")) return {};
    return Status::failure(notes::run_folder_is_input(input));
  }
  const std::string shown_input = notes::input_as_found(input, *in);
  const std::string what = relation(*in, *run);
  if (what == "is") return Status::failure(notes::run_folder_is_input(shown_input));
  if (what == "holds") return Status::failure(notes::run_folder_inside_input(*run, shown_input));
  for (const char* name : kRunFolders) {
    // The folder as the run will make it, and where it leads when it is there already (a link
    // may lead elsewhere, into the input say; a file system that ignores case may give the input
    // another spelling of its name).
    const std::string made = platform::join(*run, name);
    const Status inside = Status::failure(notes::input_inside_run_folder(shown_input, made));
    if (platform::path_within(*in, made)) return inside;
    if (platform::entry_kind(name) != platform::EntryKind::Directory) continue;
    platform::Result<std::string> target = platform::canonical_path(name);
    if (!target.ok()) continue;
    if (std::string how = relation(*target, *in); !how.empty()) {
      return Status::failure(notes::run_folder_leads_to_input(made, *target, how, shown_input));
    }
    if (platform::same_entry(name, input)) return inside;
  }
  return {};
}

}  // namespace panrbh
