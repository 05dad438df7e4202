/*
 * Indexes the table of blastp's re-check by query, so that one group's lines can be fetched
 * without holding the whole table. While the lines follow the order of the queries asked, read()
 * needs one byte offset per group boundary; at the first step back it drops these and read_runs()
 * scans the table again, noting each stretch of one query's lines. lines() then reads the parts of
 * the file that the index in use points to. The table and the ProteinSet given to read() must
 * therefore stay unchanged and in place until the last call of lines().
 */
#include "search/recheck_lines.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "core/line_reader.h"
#include "platform/file.h"

namespace panrbh {

namespace {

// Hands on_line each line of the table at path (as for_each_line takes a text's lines: without
// the line feed, a CR kept) with the offsets of its start and of the next line's; false as soon
// as on_line returns false.
template <typename OnLine>
platform::Status scan_lines(const std::string& path, OnLine&& on_line) {
  platform::InputFile file;
  if (platform::Status st = file.open(path); !st.ok()) return st;
  LineReader reader(file);
  std::string_view piece;
  uint64_t offset = 0;
  // The piece that comes with the end is still handed on, so a last line without a line feed is
  // not lost.
  for (bool end = false; !end;) {
    end = reader.next(piece);
    const uint64_t at = offset;
    // Counted before the line feed is cut off, so that the offsets are true byte positions in the
    // file.
    offset += piece.size();
    std::string_view line = piece;
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (!on_line(line, at, offset)) break;
  }
  return file.read_status();
}

std::string_view query_id(std::string_view line) {
  return line.substr(0, line.find('\t'));
}

platform::Status unknown_query(const std::string& path) {
  return platform::Status::failure(path + ": blastp's re-check lists a query it was not given");
}

}  // namespace

platform::Status RecheckLines::read(const std::string& path, const ProteinSet& set,
                                    std::span<const uint32_t> asked,
                                    std::span<const size_t> group_starts) {
  path_ = path;
  set_ = &set;
  in_order_ = true;
  runs_.clear();
  group_starts_.clear();
  const std::vector<size_t> whole = {0, asked.size()};
  if (group_starts.empty()) group_starts = whole;
  const size_t groups = group_starts.size() - 1;
  bounds_.assign(groups + 1, 0);
  std::unordered_map<std::string_view, size_t> position;
  // emplace keeps the first position when two queries share an ID, so their lines go to the
  // earlier one.
  for (size_t k = 0; k < asked.size(); ++k) position.emplace(set.id(asked[k]), k);
  bool known = true;
  size_t last = 0;      // the position of the last line
  size_t bounded = 0;   // bounds_[0 .. bounded] are set
  uint64_t length = 0;  // of the table
  platform::Status st = scan_lines(path, [&](std::string_view line, uint64_t at, uint64_t next) {
    length = next;
    if (line.empty()) return true;
    auto it = position.find(query_id(line));
    if (it == position.end()) {
      known = false;
      return false;
    }
    // Equal positions are in order, since a query may have many lines; a smaller one means byte
    // ranges per group cannot work.
    if (it->second < last) {
      in_order_ = false;
      return false;
    }
    last = it->second;
    // Searches the inner starts only, so the result is a valid group: with starts 0, 2, 5,
    // position 1 gives group 0 and position 2 gives group 1.
    const auto after = std::upper_bound(group_starts.begin() + 1, group_starts.end() - 1, last);
    const auto group = static_cast<size_t>(after - group_starts.begin() - 1);
    // Groups without lines get an empty range: if group 2's first line, at byte 120, follows those
    // of group 0, bounds_[1] and bounds_[2] both become 120.
    for (; bounded < group; ++bounded) bounds_[bounded + 1] = at;
    return true;
  });
  if (!st.ok()) return st;
  if (!known) return unknown_query(path);
  // The first scan stopped at the step back, so its bounds are incomplete, and queries not asked
  // for further down are left for read_runs() to find.
  if (!in_order_) {
    bounds_.clear();
    group_starts_.assign(group_starts.begin(), group_starts.end());
    return read_runs(position);
  }
  // The last group with lines ends at the table's end, and the groups after it are empty.
  for (; bounded < groups; ++bounded) bounds_[bounded + 1] = length;
  return {};
}

platform::Status RecheckLines::read_runs(
    const std::unordered_map<std::string_view, size_t>& position) {
  bool known = true;
  bool open_run = false;
  platform::Status st = scan_lines(path_, [&](std::string_view line, uint64_t at, uint64_t next) {
    if (line.empty()) {
      open_run = false;
      return true;
    }
    auto it = position.find(query_id(line));
    if (it == position.end()) {
      known = false;
      return false;
    }
    // Adjacent lines of one query share a run: lines at bytes 0 to 40 and 40 to 90 become offset
    // 0, size 90. A blank line in between starts a new run.
    if (open_run && runs_.back().position == it->second) {
      runs_.back().size = next - runs_.back().offset;
    } else {
      runs_.push_back(Run{it->second, at, next - at});
      open_run = true;
    }
    return true;
  });
  if (!st.ok()) return st;
  if (!known) return unknown_query(path_);
  // Stable, so that a query's separate runs stay in file order and its lines come out as blastp
  // listed them.
  std::stable_sort(runs_.begin(), runs_.end(),
                   [](const Run& x, const Run& y) { return x.position < y.position; });
  return {};
}

platform::Result<QueryLines> RecheckLines::lines(size_t group,
                                                 std::span<const uint32_t> queries) const {
  QueryLines found;
  auto add = [&found](uint32_t query, std::string_view text) {
    std::string& lines = found[query];
    for_each_line(text, [&](std::string_view line) {
      if (line.empty()) return;
      lines += line;
      lines += '\n';
    });
  };
  platform::InputFile file;
  std::string text;
  if (in_order_) {
    // A group without lines has no entry in the map, and the file is not opened for it.
    if (group + 1 >= bounds_.size() || bounds_[group] == bounds_[group + 1]) return found;
    if (platform::Status st = file.open(path_); !st.ok()) return st;
    if (platform::Status st =
            file.read_at(bounds_[group], bounds_[group + 1] - bounds_[group], text);
        !st.ok()) {
      return st;
    }
    // The first of the group's queries with a line's ID is the first of those asked: the line's
    // place among those asked lies in the group.
    std::unordered_map<std::string_view, uint32_t> ids;
    for (uint32_t q : queries) ids.emplace(set_->id(q), q);
    const bool known = for_each_line(text, [&](std::string_view line) {
      if (line.empty()) return true;
      auto it = ids.find(query_id(line));
      if (it == ids.end()) return false;
      std::string& lines = found[it->second];
      lines += line;
      lines += '\n';
      return true;
    });
    if (!known) return unknown_query(path_);
    return found;
  }
  if (group + 1 >= group_starts_.size()) return found;
  const size_t from = group_starts_[group];
  auto it = std::lower_bound(runs_.begin(), runs_.end(), from,
                             [](const Run& r, size_t p) { return r.position < p; });
  if (it == runs_.end() || it->position >= from + queries.size()) return found;
  if (platform::Status st = file.open(path_); !st.ok()) return st;
  for (; it != runs_.end() && it->position < from + queries.size(); ++it) {
    if (platform::Status st = file.read_at(it->offset, it->size, text); !st.ok()) return st;
    // queries must be the group's own part of those asked, in the same order: with the group
    // starting at 10, a run at position 12 belongs to queries[2].
    add(queries[it->position - from], text);
  }
  return found;
}

}  // namespace panrbh
