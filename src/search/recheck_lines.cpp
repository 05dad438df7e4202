#include "search/recheck_lines.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "core/line_reader.h"
#include "platform/file.h"

namespace panrbh {

platform::Status RecheckLines::read(const std::string& path, const ProteinSet& set,
                                    std::span<const uint32_t> asked) {
  path_ = path;
  runs_.clear();
  std::unordered_map<std::string_view, size_t> position;
  for (size_t k = 0; k < asked.size(); ++k) position.emplace(set.id(asked[k]), k);
  platform::InputFile file;
  if (platform::Status st = file.open(path); !st.ok()) return st;
  LineReader reader(file);
  std::string_view piece;
  uint64_t offset = 0;
  bool known = true;
  bool open_run = false;
  for (bool end = false; !end && known;) {
    end = reader.next(piece);
    const uint64_t at = offset;
    offset += piece.size();
    // As for_each_line takes a text's lines: without the line feed, a CR kept.
    std::string_view line = piece;
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (line.empty()) {
      open_run = false;
      continue;
    }
    auto it = position.find(line.substr(0, line.find('\t')));
    if (it == position.end()) {
      known = false;
      break;
    }
    if (open_run && runs_.back().position == it->second) {
      runs_.back().size = offset - runs_.back().offset;
    } else {
      runs_.push_back(Run{it->second, at, offset - at});
      open_run = true;
    }
  }
  if (!file.read_status().ok()) return file.read_status();
  if (!known) {
    return platform::Status::failure(path + ": blastp's re-check lists a query it was not given");
  }
  std::stable_sort(runs_.begin(), runs_.end(),
                   [](const Run& x, const Run& y) { return x.position < y.position; });
  return {};
}

platform::Result<QueryLines> RecheckLines::lines(std::span<const uint32_t> queries,
                                                 size_t from) const {
  QueryLines found;
  auto it = std::lower_bound(runs_.begin(), runs_.end(), from,
                             [](const Run& r, size_t p) { return r.position < p; });
  if (it == runs_.end() || it->position >= from + queries.size()) return found;
  platform::InputFile file;
  if (platform::Status st = file.open(path_); !st.ok()) return st;
  std::string text;
  for (; it != runs_.end() && it->position < from + queries.size(); ++it) {
    if (platform::Status st = file.read_at(it->offset, it->size, text); !st.ok()) return st;
    std::string& lines = found[queries[it->position - from]];
    for_each_line(text, [&](std::string_view line) {
      if (line.empty()) return;
      lines += line;
      lines += '\n';
    });
  }
  return found;
}

}  // namespace panrbh
