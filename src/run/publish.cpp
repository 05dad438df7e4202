#include "run/publish.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>

#include "core/console.h"
#include "core/fields.h"
#include "core/finished_outputs.h"
#include "core/layout.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/notes.h"
#include "core/run_plan.h"
#include "platform/file.h"
#include "platform/fs.h"

namespace panrbh {

namespace {

// The journal: a first line that names its form, one line per step ("move", tab, staged path,
// tab, final path; or "remove", tab, final path), and a last line "end". Paths hold no tab or line
// feed: the output names are fixed, and the thresholds in the regrouped table's are numbers.
constexpr std::string_view kJournalFirstLine = "panrbh outputs to put in place, form 1";
constexpr std::string_view kJournalEnd = "end";

struct Publication {
  struct Move {
    std::string staged;      // under the staging folder
    std::string final_path;  // ./<name>
    const char* tag;         // the failure tag of this output
  };
  // An earlier output that must not stand beside the moved ones.
  struct Removal {
    std::string final_path;  // ./<name>
    const char* tag;
  };
  std::vector<Move> moves;
  std::vector<Removal> removals;
};

struct Steps {
  std::vector<std::pair<std::string, std::string>> moves;  // staged, final
  std::vector<std::string> removals;
};

std::string journal_text(const Publication& publication) {
  std::string text(kJournalFirstLine);
  text += '\n';
  for (const Publication::Move& move : publication.moves) {
    text += "move\t" + move.staged + "\t" + move.final_path + "\n";
  }
  for (const Publication::Removal& removal : publication.removals) {
    text += "remove\t" + removal.final_path + "\n";
  }
  text += kJournalEnd;
  text += '\n';
  return text;
}

// The steps of a journal; none when it is not one written whole by this form.
std::optional<Steps> read_steps(std::string_view text) {
  // A whole journal ends with a line feed.
  if (text.empty() || text.back() != '\n') return std::nullopt;
  std::vector<std::string_view> lines;
  for_each_line(text, [&](std::string_view line) { lines.push_back(line); });
  if (lines.size() < 2 || lines.front() != kJournalFirstLine || lines.back() != kJournalEnd) {
    return std::nullopt;
  }
  Steps steps;
  std::vector<std::string_view> fields;
  for (size_t i = 1; i + 1 < lines.size(); ++i) {
    split_tabs(lines[i], fields);
    if (fields.size() == 3 && fields[0] == "move" && !fields[1].empty() && !fields[2].empty()) {
      steps.moves.emplace_back(fields[1], fields[2]);
    } else if (fields.size() == 2 && fields[0] == "remove" && !fields[1].empty()) {
      steps.removals.emplace_back(fields[1]);
    } else {
      return std::nullopt;
    }
  }
  return steps;
}

// An earlier output is removed only where it stands as a file: a folder of that name is none of
// the run's.
platform::Status remove_output(const std::string& path) {
  if (platform::entry_kind(path) != platform::EntryKind::Regular) return {};
  return platform::remove_file(path);
}

std::string folder_of(const std::string& path) {
  std::string dir = platform::parent(path);
  return dir.empty() ? "." : dir;
}

// The state folder's journal of outputs being put in place.
std::string journal_path() {
  return platform::join(kStateDir, "outputs.journal");
}

// Puts the outputs in place, as publish.h tells. A staged file that cannot be made durable or a
// journal that cannot be written is reported (with the output's tag, or as a write failure of
// the tables) and nothing is put in place: returns false. Otherwise every move and removal is
// made and returns true; a failed one is reported with its tag and leaves the journal, for the
// next run to complete.
bool publish(const Publication& publication, Console& console) {
  // The staged files, then the journal that names them, reach the disk before anything moves, so
  // that a crash of the system leaves no journal that points at files it lost.
  std::set<std::string> staging_folders;
  for (const Publication::Move& move : publication.moves) {
    if (platform::Status st = platform::sync_file(move.staged); !st.ok()) {
      console.fail(move.tag, platform::Status(st.operation(), move.final_path, st.code()));
      return false;
    }
    staging_folders.insert(folder_of(move.staged));
  }
  for (const std::string& dir : staging_folders) {
    if (platform::Status st = platform::sync_dir(dir); !st.ok()) {
      console.fail(kTagWriteTable, st);
      return false;
    }
  }
  const std::string journal = journal_path();
  if (platform::Status st = platform::replace_file_synced(journal, journal_text(publication));
      !st.ok()) {
    console.fail(kTagWriteTable, st);
    return false;
  }

  bool done = true;
  for (const Publication::Move& move : publication.moves) {
    if (platform::Status st = platform::rename_file(move.staged, move.final_path); !st.ok()) {
      console.fail(move.tag, platform::Status(st.operation(), move.final_path, st.code()));
      done = false;
    }
  }
  for (const Publication::Removal& removal : publication.removals) {
    if (platform::Status st = remove_output(removal.final_path); !st.ok()) {
      console.fail(removal.tag, st);
      done = false;
    }
  }
  // The journal goes only once the moves and removals are made and on the disk; else the next
  // run completes them first.
  if (platform::Status st = platform::sync_dir("."); !st.ok()) {
    console.fail(kTagWriteTable, st);
    done = false;
  }
  if (!done) {
    console.tell(notes::not_every_output_in_place());
  } else if (platform::Status st = platform::remove_file(journal); !st.ok()) {
    console.fail(kTagWriteTable, st);
  }
  return true;
}

const char* output_tag(RunOutput::Kind kind) {
  switch (kind) {
    case RunOutput::Kind::Table:
      return kTagWriteTable;
    case RunOutput::Kind::Extra:
      return kTagWriteExtras;
    case RunOutput::Kind::CoreTree:
      return kTagCoreTree;
  }
  return kTagWriteTable;
}

}  // namespace

bool put_outputs_in_place(const RunPlan& plan, Console& console, bool whole,
                          const std::vector<std::string>& made) {
  Publication publication;
  std::string removed;
  for (const RunOutput& output : run_outputs(regrouped_table_name(plan.options))) {
    const char* tag = output_tag(output.kind);
    const std::string final_path = platform::join(".", output.name);
    if (std::find(made.begin(), made.end(), output.name) != made.end()) {
      // Found now, a folder in an output's place cannot stop the moves halfway.
      if (platform::entry_kind(final_path) == platform::EntryKind::Directory) {
        console.fail(tag, platform::Status("create", final_path,
                                           std::make_error_code(std::errc::is_a_directory)));
        whole = false;
      }
      publication.moves.push_back({platform::join(plan.staging_dir, output.name), final_path, tag});
    } else if (platform::entry_kind(final_path) == platform::EntryKind::Regular) {
      publication.removals.push_back({final_path, tag});
      removed += (removed.empty() ? "" : ", ") + output.name;
    }
  }
  if (whole) whole = publish(publication, console);
  if (!whole) {
    console.tell(notes::no_output_in_place(
        platform::entry_kind(plan.pg_table_path) == platform::EntryKind::Regular,
        plan.staging_dir));
    return false;
  }
  if (!removed.empty()) {
    console.tell(notes::earlier_outputs_removed(removed));
  }
  return true;
}

bool complete_interrupted_publication(Console& console) {
  const std::string journal = journal_path();
  if (platform::entry_kind(journal) == platform::EntryKind::Missing) return true;
  auto not_completed = [&](const std::string& why) {
    console.tell(notes::publication_not_completed(why, journal));
    return false;
  };
  platform::Result<std::string> text = platform::read_whole(journal);
  std::optional<Steps> steps;
  if (text.ok()) steps = read_steps(*text);
  if (!steps) {
    return not_completed(text.ok() ? notes::journal_unreadable(journal) : text.status().text());
  }
  // A staged file that is gone was moved before the run was stopped.
  for (const auto& [staged, final_path] : steps->moves) {
    if (platform::entry_kind(staged) == platform::EntryKind::Missing) continue;
    if (platform::Status st = platform::rename_file(staged, final_path); !st.ok()) {
      return not_completed(platform::Status(st.operation(), final_path, st.code()).text());
    }
  }
  for (const std::string& final_path : steps->removals) {
    platform::Status st = remove_output(final_path);
    if (!st.ok()) return not_completed(st.text());
  }
  platform::Status st = platform::sync_dir(".");
  if (st.ok()) st = platform::remove_file(journal);
  if (!st.ok()) return not_completed(st.text());
  console.tell(notes::publication_completed());
  return true;
}

}  // namespace panrbh
