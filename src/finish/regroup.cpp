#include "finish/regroup.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "core/console.h"
#include "core/fields.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/pg_table.h"
#include "core/protein_ids.h"
#include "core/run_plan.h"
#include "core/writer.h"
#include "platform/fs.h"

namespace panrbh {

namespace {

class Regrouper {
 public:
  // Handles one row (a trimmed line after the header); writes it to out unless it is dropped.
  void row(std::string_view line, BufferedWriter& out) {
    split_tabs(line, fields_);
    const uint32_t part = count_part_id(count_part(fields_[0]));
    int64_t count = 0;
    for (size_t i = 1; i < fields_.size(); ++i) {
      if (!is_filled(fields_[i])) continue;
      uint32_t id = proteins_.find(fields_[i]);
      if (id != IdTable::kNone && recorded_[id] != part) return;
      ++count;
    }
    int64_t number = ++UIDmaps_[count];
    cells_.clear();
    for (size_t i = 1; i < fields_.size(); ++i) {
      if (fields_[i].empty()) continue;
      if (fields_[i] != "-") {
        uint32_t id = proteins_.intern(fields_[i]);
        if (id >= recorded_.size()) recorded_.resize(id + 1);
        recorded_[id] = part;  // PGprotmaps: the count part of the label as read
      }
      cells_.push_back(fields_[i]);
    }
    writePGrow(out, count, number, cells_);
  }

 private:
  uint32_t count_part_id(std::string_view part) {
    for (uint32_t i = 0; i < parts_.size(); ++i) {
      if (parts_[i] == part) return i;
    }
    parts_.emplace_back(part);
    return static_cast<uint32_t>(parts_.size() - 1);
  }

  IdTable proteins_;                // with recorded_, PGprotmaps
  std::vector<uint32_t> recorded_;  // protein id -> index in parts_
  std::vector<std::string> parts_;  // count parts seen so far
  std::unordered_map<int64_t, int64_t> UIDmaps_;
  std::vector<std::string_view> fields_;
  std::vector<std::string_view> cells_;
};

}  // namespace

bool regroupPG(const RunPlan& plan, Console& console) {
  BufferedWriter PG2file(console, kTagWriteTable, BufferedWriter::kTableBlockBytes);
  // The table is made under a temporary name; its own name must be free for it at the end.
  platform::Status created =
      platform::entry_kind(plan.regrouped_table_path) == platform::EntryKind::Directory
          ? platform::Status("create", plan.regrouped_table_path,
                             std::make_error_code(std::errc::is_a_directory))
          : PG2file.create(plan.regrouped_table_staged, plan.regrouped_table_path);
  if (!created.ok()) console.fail(kTagCreatePG2file, created);
  Regrouper regrouper;
  int64_t reads = 0;
  platform::Status opened = read_pieces(plan.pg_table_staged, [&](std::string_view PGfileRaw) {
    ++reads;
    if (!passes_raw_test(PGfileRaw)) return;
    std::string_view line = seqTrim(PGfileRaw);
    if (reads == 1) {
      PG2file.append_line(line);  // the header line
    } else {
      regrouper.row(line, PG2file);
    }
  });
  if (!opened.ok()) {
    console.fail(kTagOpenPGfile,
                 platform::Status(opened.operation(), plan.pg_table_path, opened.code()));
  }
  const bool whole = PG2file.is_open() && opened.ok();
  PG2file.close();
  return whole && !PG2file.failed();
}

}  // namespace panrbh
