/*
 * Plans where each tool output is written, moves it into place and decides whether a later run may
 * reuse it. The *_output functions only fill in paths; the tool then writes at temp_path, and
 * promote() renames the result and writes the record last, or discard() clears it away. A record
 * is the text of how the output was made followed by one stamped line per file left, and
 * is_finished() checks both parts against the present. The state is all on disk, so the order of
 * removing, renaming and recording is what keeps an interrupted run from looking finished.
 */
#include "core/finished_outputs.h"

#include <cinttypes>
#include <cstdio>
#include <optional>
#include <string_view>

#include "core/layout.h"
#include "core/line_reader.h"
#include "core/sha256.h"
#include "platform/file.h"
#include "platform/fs.h"

namespace panrbh {

namespace {

// These paths are relative, so they are resolved against the working directory, which has to be
// the run folder and stay so while outputs are handled.
const std::string kPartialDir = platform::join(kStateDir, "partial");
const std::string kDoneDir = platform::join(kStateDir, "done");
const std::string kLogDir = platform::join(kStateDir, "logs");

// "<size>\t<seconds>.<nanoseconds>" of an existing file; empty for one that cannot be looked at.
std::string stamp_text(const std::string& path) {
  std::optional<platform::FileStamp> stamp = platform::file_stamp(path);
  if (!stamp) return {};
  char buf[96];
  // The nanoseconds are padded to nine digits: size 12 and mtime_ns 5000000007 give "12", a tab
  // and "5.000000007". Without the padding 7 ns would read as 0.7 s.
  std::snprintf(buf, sizeof buf, "%" PRId64 "\t%" PRId64 ".%09" PRId64, stamp->size,
                stamp->mtime_ns / 1000000000, stamp->mtime_ns % 1000000000);
  return buf;
}

// Used both to write a record and to check it, so a change of format here makes the records of
// earlier runs fail the check and their outputs be made again.
std::string output_line(const std::string& path) {
  return "output\t" + path + "\t" + stamp_text(path) + "\n";
}

// Removes the files a database or file set was left as, by its record, and the files BLAST+
// opens a database by, which an earlier run without a record may have left.
void remove_recorded_files(const ToolOutput& out) {
  const std::string folder = platform::parent(out.final_path);
  platform::Result<std::string> record = platform::read_whole(out.record_path);
  // A record that cannot be read counts as empty, which leaves only the removal by suffix below.
  for_each_line(record.ok() ? std::string_view(*record) : std::string_view(),
                [&](std::string_view line) {
                  if (line.substr(0, 7) != "output\t") return;
                  // The path stands between the 7-character tag and the next tab: "output", tab,
                  // "db/A.pin", tab and the stamp give "db/A.pin".
                  const std::string path(line.substr(7, line.find('\t', 7) - 7));
                  // Only a file of this output's own folder, under its own name.
                  if (platform::parent(path) == folder && path.rfind(out.final_path, 0) == 0) {
                    static_cast<void>(platform::remove_file(path));
                  }
                });
  if (out.kind == ToolOutput::Kind::Database) {
    for (const char* suffix : {".pin", ".pal"}) {
      static_cast<void>(platform::remove_file(out.final_path + suffix));
    }
  }
}

// The record of argv with its inputs as they were seen (see make_record).
std::string record_text(const std::vector<std::string>& argv, const LookedAtInput* const* inputs,
                        size_t count, const std::string& extra) {
  std::string record;
  for (const std::string& a : argv) {
    // An argument counts as an input only when it equals the input's path exactly; of two inputs
    // with the same path the first gives its number. With inputs {x.faa, y.faa}, the argument
    // y.faa is recorded as "input 1".
    size_t input = 0;
    while (input < count && inputs[input]->path != a) ++input;
    if (input == count) {
      record += "arg\t" + a + "\n";
    } else {
      record += "arg\tinput " + std::to_string(input) + "\n";
    }
  }
  for (size_t i = 0; i < count; ++i) {
    // What was seen already ends with a line feed, so none is added.
    record += "input\t" + std::to_string(i) + "\t" + inputs[i]->seen;
  }
  record += extra;
  return record;
}

}  // namespace

std::string ToolOutput::label() const {
  if (!title.empty()) return title;
  if (kind == Kind::Database) return "database " + name;
  std::string_view search = name;
  // "A.vs.B.out" is shown as "search A.vs.B"; a name that is nothing but ".out" stays whole.
  if (search.size() > 4 && search.substr(search.size() - 4) == ".out") {
    search.remove_suffix(4);
  }
  return "search " + std::string(search);
}

LookedAtInput look_at(const RecordInput& input) {
  platform::Result<std::string> resolved = platform::canonical_path(input.path);
  std::string stamp = stamp_text(input.path);
  if (!resolved.ok() || stamp.empty()) return {input.path, input.path + "\tmissing\n"};
  // The "-" keeps the digest's place filled, so an unknown digest still differs from a known one
  // and the input is recorded anew once it is known.
  return {input.path,
          *resolved + "\t" + stamp + "\t" + (input.digest.empty() ? "-" : input.digest) + "\n"};
}

std::string make_record(const std::vector<std::string>& argv,
                        const std::vector<RecordInput>& inputs, const std::string& extra) {
  std::vector<LookedAtInput> seen;
  for (const RecordInput& input : inputs) seen.push_back(look_at(input));
  // The pointers are taken only once seen is complete, because a push_back may move its elements.
  std::vector<const LookedAtInput*> of;
  for (const LookedAtInput& input : seen) of.push_back(&input);
  return record_text(argv, of.data(), of.size(), extra);
}

std::string make_record_of(const std::vector<std::string>& argv,
                           std::initializer_list<const LookedAtInput*> inputs,
                           const std::string& extra) {
  return record_text(argv, inputs.begin(), inputs.size(), extra);
}

// The record holds the stamps of the database's files as well, so a rebuild with the same
// arguments still changes the digest. Call this after the database has been promoted: before that
// there is no record and the line says "missing".
std::string database_line(const ToolOutput& database) {
  platform::Result<std::string> record = platform::read_whole(database.record_path);
  if (!record.ok()) return "database\t" + database.name + "\tmissing\n";
  Sha256 digest;
  digest.update(*record);
  return "database\t" + database.name + "\t" + digest.hex() + "\n";
}

ToolOutput database_output(const std::string& strain, const std::string& db_path,
                           const std::string& record) {
  ToolOutput out;
  out.kind = ToolOutput::Kind::Database;
  out.name = strain;
  out.final_path = db_path;
  // A folder of its own, so the database files keep their names and only need moving.
  const std::string base = blast_name(strain);
  // promote() and discard() take the parent of temp_path as the output's own folder and move or
  // remove everything in it, so nothing else may be put there.
  out.temp_path = platform::join(platform::join(kPartialDir, "db." + base), base);
  out.record_path = platform::join(platform::join(kDoneDir, kDbDir), strain);
  out.record = record;
  out.log_path = platform::join(kLogDir, "database." + base + ".txt");
  return out;
}

ToolOutput hit_table_output(const std::string& name, const std::string& record) {
  ToolOutput out;
  out.kind = ToolOutput::Kind::HitTable;
  out.name = name;
  out.final_path = platform::join(kBlastoutDir, name);
  out.temp_path = platform::join(kPartialDir, name);
  out.record_path = platform::join(platform::join(kDoneDir, kBlastoutDir), name);
  out.record = record;
  out.log_path = platform::join(kLogDir, "search." + name + ".txt");
  return out;
}

ToolOutput state_output(ToolOutput::Kind kind, const std::string& group, const std::string& name,
                        const std::string& final_path, const std::string& record,
                        const std::string& title) {
  ToolOutput out;
  out.kind = kind;
  out.name = name;
  out.final_path = final_path;
  out.temp_path = platform::join(kPartialDir, group + "." + name);
  if (kind != ToolOutput::Kind::HitTable) {
    // The tool writes under the final base name, since promote() moves files without renaming
    // them: group "g", name "n" and final path "x/db" give partial/g.n/db. This needs a final_path
    // with a folder part.
    const std::string base = final_path.substr(platform::parent(final_path).size() + 1);
    out.temp_path = platform::join(out.temp_path, base);
  }
  out.record_path = platform::join(done_dir(group), name);
  out.record = record;
  out.log_path = platform::join(kLogDir, group + "." + name + ".txt");
  out.title = title;
  return out;
}

std::string done_dir(const std::string& group) {
  return platform::join(kDoneDir, group);
}

platform::Status prepare_state_dirs(bool clear_partial) {
  if (clear_partial) {
    platform::Result<std::vector<std::string>> left = platform::list_dir(kPartialDir);
    for (const std::string& name : left.value()) {
      std::string path = platform::join(kPartialDir, name);
      // Databases and file sets are left as folders, hit tables as plain files.
      if (platform::entry_kind(path) == platform::EntryKind::Directory) {
        platform::remove_flat_dir(path);
      } else {
        static_cast<void>(platform::remove_file(path));
      }
    }
  }
  // The log folder is made again just below. The records of finished outputs are not touched, so
  // they can still be reused.
  if (clear_partial) platform::remove_flat_dir(kLogDir);
  for (const std::string& dir : {kPartialDir, kLogDir, platform::join(kDoneDir, kDbDir),
                                 platform::join(kDoneDir, kBlastoutDir)}) {
    if (platform::Status st = platform::make_dirs(dir); !st.ok()) return st;
  }
  return {};
}

bool is_finished(const ToolOutput& out) {
  platform::Result<std::string> stored = platform::read_whole(out.record_path);
  // Only the start of the stored text has to equal the record, as promote() appends the output
  // lines to it. Any changed argument, input stamp or digest shows up here.
  if (!stored.ok() || stored->compare(0, out.record.size(), out.record) != 0) return false;
  // What follows the record are the output's files as they were left: each must still be so.
  // Each of those lines ends with a line feed, the last one too.
  const std::string_view rest = std::string_view(*stored).substr(out.record.size());
  // A record without output lines proves nothing about the files, and one whose last line was cut
  // short is refused.
  if (rest.empty() || rest.back() != '\n') return false;
  const bool unchanged = for_each_line(rest, [](std::string_view line) {
    if (line.substr(0, 7) != "output\t") return false;
    const std::string expected = output_line(std::string(line.substr(7, line.find('\t', 7) - 7)));
    // The line comes without its line feed, so the expected one is compared without it too. A file
    // that was removed, resized or rewritten gives another stamp and fails.
    return std::string_view(expected).substr(0, expected.size() - 1) == line;
  });
  if (!unchanged) return false;
  // A file set has no single file to probe; the stamps of its recorded files have just been
  // compared.
  if (out.kind == ToolOutput::Kind::FileSet) return true;
  std::string probe =
      out.kind == ToolOutput::Kind::Database ? out.final_path + ".pin" : out.final_path;
  return platform::entry_kind(probe) == platform::EntryKind::Regular;
}

platform::Status promote(const ToolOutput& out) {
  // The old record goes before any file moves: if the run dies halfway, new files would otherwise
  // lie beside a record of the old ones.
  static_cast<void>(platform::remove_file(out.record_path));
  std::string outputs;
  if (out.kind == ToolOutput::Kind::HitTable) {
    if (platform::Status st = platform::rename_file(out.temp_path, out.final_path); !st.ok()) {
      static_cast<void>(platform::remove_file(out.temp_path));
      return st;
    }
    outputs = output_line(out.final_path);
  } else {
    const std::string dir = platform::parent(out.temp_path);
    const std::string db_dir = platform::parent(out.final_path);
    platform::Result<std::vector<std::string>> files = platform::list_dir(dir);
    if (!files.ok()) return files.status();
    for (const std::string& name : *files) {
      std::string from = platform::join(dir, name);
      std::string to = platform::join(db_dir, name);
      if (platform::Status st = platform::rename_file(from, to); !st.ok()) {
        // Files moved before the failure stay where they are, but with the record gone
        // is_finished() refuses them.
        discard(out, false);
        return st;
      }
      // Stamped after the move, under the final path, which is where is_finished() will look at
      // the file.
      outputs += output_line(to);
    }
    static_cast<void>(platform::remove_dir(dir));
  }
  // Written last, so a record is there only after every file has been moved. If this write fails,
  // the caller gets the failure.
  return platform::replace_file(out.record_path, out.record + outputs);
}

void discard(const ToolOutput& out, bool stale_too) {
  if (out.kind == ToolOutput::Kind::HitTable) {
    static_cast<void>(platform::remove_file(out.temp_path));
    if (stale_too) static_cast<void>(platform::remove_file(out.final_path));
  } else {
    platform::remove_flat_dir(platform::parent(out.temp_path));
    // This reads the record to learn which files to remove, so it has to run before the record
    // itself is removed below.
    if (stale_too) remove_recorded_files(out);
  }
  if (stale_too) static_cast<void>(platform::remove_file(out.record_path));
}

}  // namespace panrbh
