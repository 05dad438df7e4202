// What a tool leaves is moved into place only when the tool exits with status 0, so a database
// or hit table that is present is a finished one. Beside each, a record of how it was made (the
// tool, its arguments, the size and modification time of its inputs) lets a resumed run reuse it
// only when nothing it was made from has changed.
#pragma once

#include <string>
#include <vector>

#include "platform/status.h"

namespace panrbh {

// Hidden folder of the run folder for outputs in the making and records of finished ones.
inline constexpr const char* kStateDir = ".panrbh";

struct ToolOutput {
  enum class Kind { Database, HitTable };
  Kind kind = Kind::HitTable;
  std::string name;         // strain (database) or hit-table name
  std::string final_path;   // db/<strain> (a prefix) or blastout/<name>
  std::string temp_path;    // where the tool writes
  std::string record_path;  // .panrbh/done/...
  std::string record;       // the record that describes this output
};

// The record text: the argument vector as the run specifies it and the inputs' size and
// modification time (an input that cannot be looked at is recorded as missing).
std::string make_record(const std::vector<std::string>& argv,
                        const std::vector<std::string>& inputs);

// db_path is the database's path as the tools name it (db/<name>).
ToolOutput database_output(const std::string& strain, const std::string& db_path,
                           const std::string& record);
ToolOutput hit_table_output(const std::string& name, const std::string& record);

// Makes the state folders; with clear_partial, first empties the folder of outputs in the making
// (what a run that was killed left).
platform::Status prepare_state_dirs(bool clear_partial);

// The output is present and its record matches.
bool is_finished(const ToolOutput& out);

// Moves a tool's output into place and writes its record; on failure nothing is left in place
// that looks finished.
platform::Status promote(const ToolOutput& out);

// Removes what a stopped or failed tool was writing; with stale_too, also the output's record
// and a hit table an earlier run left in place, so no stale result stands in for this run's.
void discard(const ToolOutput& out, bool stale_too);

}  // namespace panrbh
