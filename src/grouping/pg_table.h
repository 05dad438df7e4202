// The pan-genome table's text layout and its writers. Every field, the last one included, is
// followed by a tab; every line ends with a single LF. A row reaches the file with one write, so
// it is in the file before the next step begins.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"

namespace panrbh {

class Console;

// An output table: reports its first failed write once (and marks the run as failed), then
// ignores the rest, as the run goes on.
class TableFile {
 public:
  TableFile() = default;
  // Returns 0 or the error number.
  int create(const std::string& path, Console* console);
  bool is_open() const { return file_.is_open(); }
  void write(std::string_view text);
  void close();
  bool write_failed() const { return write_failed_; }
  const std::string& path() const { return path_; }

 private:
  platform::OutputFile file_;
  std::string path_;
  Console* console_ = nullptr;
  bool write_failed_ = false;
};

// "<count>CG<number>", the number zero-padded to at least four digits: 3CG0007, 2CG12345.
std::string group_label(int64_t count, int64_t number);

void writePGheader(TableFile& file, const std::vector<std::string>& strain_names);

// Appends one row, laid out as writePGrow writes it, to out (for writers that hand several rows
// to the file at once).
template <typename Cells>
void appendPGrow(std::string& out, int64_t count, int64_t number, const Cells& cells) {
  out.append(group_label(count, number));
  out.push_back('\t');
  for (const auto& cell : cells) {
    out.append(std::string_view(cell));
    out.push_back('\t');
  }
  out.push_back('\n');
}

template <typename Cells>
void writePGrow(TableFile& file, int64_t count, int64_t number, const Cells& cells) {
  std::string line;
  appendPGrow(line, count, number, cells);
  file.write(line);
}

}  // namespace panrbh
