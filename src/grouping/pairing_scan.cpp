#include "grouping/pairing_scan.h"

#include <string_view>

#include "platform/file.h"
#include "run/line_reader.h"

namespace panrbh {

int PairingScanner::scan(const std::string& path, uint32_t strain, std::vector<PairLine>& pairs,
                         std::string& final_content) {
  platform::InputFile in;
  if (int err = in.open(path); err != 0) return err;
  ++file_number_;
  final_content.clear();

  LineReader reader(in.fd());
  std::string_view piece;
  std::vector<std::string> without_tab;
  uint32_t read_number = 0;
  bool end = false;
  while (!end) {
    end = reader.next(piece);
    ++read_number;
    std::string_view line = seqTrim(piece);
    if (line.empty()) continue;
    if (read_number == 1) {
      final_content.append(line);
      final_content.push_back('\n');
      continue;
    }
    size_t tab = line.find('\t');
    if (tab == std::string_view::npos) {
      without_tab.emplace_back(line);
      continue;
    }
    uint32_t ref = ids_.intern(line.substr(0, tab));
    if (ref >= paired_in_.size()) paired_in_.resize(ids_.size(), 0);
    if (paired_in_[ref] == file_number_) continue;
    paired_in_[ref] = file_number_;
    std::string_view second = line.substr(tab + 1);
    second = second.substr(0, second.find('\t'));
    pairs.push_back(PairLine{ref, strain, ids_.intern(second), read_number});
  }

  for (const std::string& line : without_tab) {
    uint32_t id = ids_.find(line);
    if (id != IdTable::kNone && id < paired_in_.size() && paired_in_[id] == file_number_) continue;
    final_content.append(line);
    final_content.push_back('\n');
  }
  return 0;
}

}  // namespace panrbh
