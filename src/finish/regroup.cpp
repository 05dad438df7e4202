#include "finish/regroup.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "grouping/pg_table.h"
#include "grouping/protein_ids.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "run/console.h"
#include "run/context.h"
#include "run/layout.h"
#include "run/line_reader.h"

namespace panrbh {

namespace {

constexpr size_t kFlushBytes = size_t{1} << 20;

// The label's text before its first "CG", or the whole label.
std::string_view count_part(std::string_view label) {
  size_t cg = label.find("CG");
  return cg == std::string_view::npos ? label : label.substr(0, cg);
}

bool is_filled(std::string_view cell) {
  return !cell.empty() && cell != "-";
}

class Regrouper {
 public:
  // Handles one row (a trimmed line after the header); appends it to out unless it is dropped.
  void row(std::string_view line, std::string& out) {
    fields_.clear();
    size_t start = 0;
    while (true) {
      size_t tab = line.find('\t', start);
      fields_.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
      if (tab == std::string_view::npos) break;
      start = tab + 1;
    }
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
    appendPGrow(out, count, number, cells_);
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

void regroupPG(RunContext& ctx) {
  const std::string out_path = regrouped_table_path(ctx.args.identity_text, ctx.args.coverage_text);
  TableFile PG2file;
  if (int err = PG2file.create(out_path, &ctx.console); err != 0) {
    ctx.console.fail("createPG2fileErr: " + platform::describe("create", out_path, err));
  }
  platform::InputFile openPGfile;
  if (int err = openPGfile.open(kPGTablePath); err != 0) {
    ctx.console.fail("openPGfileErr: " + platform::describe("open", kPGTablePath, err));
    return;
  }
  if (!PG2file.is_open()) return;

  Regrouper regrouper;
  std::string block;
  LineReader PGfileReader(openPGfile.fd());
  std::string PGfileRaw;
  int64_t reads = 1;
  while (true) {
    bool end = PGfileReader.next(PGfileRaw);
    if (passes_raw_test(PGfileRaw)) {
      std::string_view line = seqTrim(PGfileRaw);
      if (reads == 1) {
        block.append(line);
        block.push_back('\n');
      } else {
        regrouper.row(line, block);
      }
      if (block.size() >= kFlushBytes) {
        PG2file.write(block);
        block.clear();
      }
    }
    if (end) break;
    ++reads;
  }
  if (!block.empty()) PG2file.write(block);
  PG2file.close();
}

}  // namespace panrbh
