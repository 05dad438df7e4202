/*
 * Splits a pairing file into interned pair lines and the text that stays, in one pass. Lines
 * without a tab are held back until the end, since a later pair line may still name their protein.
 */
#include "grouping/pairing_scan.h"

#include <string_view>

#include "core/fields.h"
#include "core/line_reader.h"

namespace panrbh {

platform::Status PairingScanner::scan(const std::string& path, uint32_t strain,
                                      std::vector<PairLine>& pairs, std::string& final_content) {
  return scan([&](const OnPiece& on_piece) { return read_pieces(path, on_piece); }, strain, pairs,
              final_content);
}

platform::Status PairingScanner::scan(const std::function<platform::Status(const OnPiece&)>& read,
                                      uint32_t strain, std::vector<PairLine>& pairs,
                                      std::string& final_content) {
  final_content.clear();
  std::vector<std::string> without_tab;
  uint32_t read_number = 0;
  // Numbers start at 1, so the zeros that fill paired_in_ match no file, and the vector needs no
  // clearing between files.
  const uint32_t file_number = file_number_ + 1;
  platform::Status opened = read([&](std::string_view piece) {
    // Counted before the empty check: after a header and a blank line, the first pair line has
    // number 3.
    ++read_number;
    std::string_view line = seqTrim(piece);
    if (line.empty()) return;
    if (read_number == 1) {
      final_content.append(line);
      final_content.push_back('\n');
      return;
    }
    TabFields fields(line);
    std::string_view first, second;
    fields.next(first);
    if (!fields.next(second)) {
      without_tab.emplace_back(line);
      return;
    }
    uint32_t ref = ids_.intern(first);
    if (ref >= paired_in_.size()) paired_in_.resize(ids_.size(), 0);
    // With A paired to X and later to Y, only A with X is kept; neither line reaches the final
    // text.
    if (paired_in_[ref] == file_number) return;
    paired_in_[ref] = file_number;
    pairs.push_back(PairLine{ref, strain, ids_.intern(second), read_number});
  });
  if (!opened.ok()) return opened;
  file_number_ = file_number;

  for (const std::string& line : without_tab) {
    uint32_t id = ids_.find(line);
    // Partner ids are interned without growing paired_in_, so an id found here can lie past its
    // end.
    if (id != IdTable::kNone && id < paired_in_.size() && paired_in_[id] == file_number_) continue;
    final_content.append(line);
    final_content.push_back('\n');
  }
  return {};
}

}  // namespace panrbh
