// What a tool leaves is moved into place only when the tool exits with status 0, so a database
// or hit table that is present is a finished one. Beside each, a record of how it was made (the
// tool, its arguments, its inputs' identity, size, modification time and content digest, and
// the size and modification time of what it left) lets a resumed run reuse it only when nothing
// it was made from, and nothing it made, has changed since.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "platform/status.h"

namespace panrbh {

// Hidden folder of the run folder for outputs in the making and records of finished ones.
inline constexpr const char* kStateDir = ".panrbh";
// Below the state folder: the tools' temporary files (their TMPDIR), removed when the stage that
// started them ends, however it ends, and when a run starts (after a run that was killed).
inline constexpr const char* kToolTempDir = "tmp";
// In the state folder: the grouping's rows on their way to the pan-genome table, made anew by
// each grouping stage and removed when it ends, and when a run starts (after a run that was
// killed).
inline constexpr const char* kGroupingScratch = "grouping.rows";

struct ToolOutput {
  // Database: a BLAST+ database, files under a prefix. HitTable: one file. FileSet: files under
  // a prefix in a folder of their own (an MMseqs2 database), finished when every file is as it
  // was left.
  enum class Kind { Database, HitTable, FileSet };
  Kind kind = Kind::HitTable;
  std::string name;         // strain (database) or hit-table name
  std::string final_path;   // db/<strain> (a prefix) or blastout/<name>
  std::string temp_path;    // where the tool writes
  std::string record_path;  // .panrbh/done/...
  std::string record;       // how this output is made (see make_record)
  std::string log_path;     // the tool's standard error, kept when it fails
  std::string title;        // what messages call it, when not the usual label
  // "database A" or "search A.vs.B" (or the title), for messages.
  std::string label() const;
};

// A file a tool reads: its path as the tool is given it, and its content's digest (empty when
// unknown).
struct RecordInput {
  std::string path;
  std::string digest;
};

// The record text: the argument vector as the run specifies it, with every input's path replaced
// by the input's number, so that two spellings of the input folder give one record; then per
// input its resolved path, size, modification time and digest (an input that cannot be looked at
// is recorded as missing); then the extra lines, as given.
std::string make_record(const std::vector<std::string>& argv,
                        const std::vector<RecordInput>& inputs, const std::string& extra = {});

// An input looked at once for the records of many jobs (a strain's file, in every search of it):
// its path as the tools are given it, and what its record line says of it after its number.
struct LookedAtInput {
  std::string path;
  std::string seen;
};
LookedAtInput look_at(const RecordInput& input);
// The record make_record gives of inputs as they were when they were looked at.
std::string make_record_of(const std::vector<std::string>& argv,
                           std::initializer_list<const LookedAtInput*> inputs,
                           const std::string& extra = {});

// A record line that ties a search to the database it searched: the digest of the database's
// record, which changes whenever the database is built again.
std::string database_line(const ToolOutput& database);

// db_path is the database's path as the tools name it (db/<name>).
ToolOutput database_output(const std::string& strain, const std::string& db_path,
                           const std::string& record);
ToolOutput hit_table_output(const std::string& name, const std::string& record);

// An output the run keeps for itself in the state folder, one of a group ("mmseqs", "recheck"):
// made at .panrbh/partial/<group>.<name> (a HitTable) or in the folder of that name (a FileSet,
// under the last name of final_path), recorded in done_dir(group)/<name>, its tool's messages in
// .panrbh/logs/<group>.<name>.txt.
ToolOutput state_output(ToolOutput::Kind kind, const std::string& group, const std::string& name,
                        const std::string& final_path, const std::string& record,
                        const std::string& title);
// .panrbh/done/<group>, where the records of a group's outputs are kept.
std::string done_dir(const std::string& group);

// Makes the state folders; with clear_partial, first empties the folder of outputs in the making
// (what a run that was killed left).
platform::Status prepare_state_dirs(bool clear_partial);

// The output is present, its record matches, and its files have the size and modification time
// they had when it was finished.
bool is_finished(const ToolOutput& out);

// Moves a tool's output into place and writes its record, with the size and modification time of
// every file it moved; on failure nothing is left in place that looks finished.
platform::Status promote(const ToolOutput& out);

// Removes what a stopped or failed tool was writing; with stale_too, also the output's record
// and what an earlier run left in its place (a hit table, a database's files), so no stale
// result stands in for this run's.
void discard(const ToolOutput& out, bool stale_too);

}  // namespace panrbh
