// The one rule by which every text file of a run is read: pieces that end at LF, through a
// 4096-byte buffer, with no limit on a line's length, and the two tests by which a reader counts
// a piece.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>

#include "platform/file.h"
#include "platform/status.h"

namespace panrbh {

class LineReader {
 public:
  static constexpr size_t kBufferSize = 4096;

  // Reads from an open file it does not own; a file that is not open delivers only the end.
  explicit LineReader(platform::InputFile& file) : file_(file) {}

  // Puts the next piece (up to and including its LF, or the rest of the data) into piece and
  // returns the end flag: true when this read reached the end of the data. A failed read ends
  // the reading like the end of the data.
  bool next(std::string& piece);
  // The same, without copying where it can: the view points into the reader's buffer (or, for a
  // piece that spans buffer refills, into the reader's own copy) and stays valid until the next
  // call.
  bool next(std::string_view& piece);

 private:
  bool fill();

  platform::InputFile& file_;
  char buf_[kBufferSize];
  size_t pos_ = 0;
  size_t len_ = 0;
  bool eof_ = false;
  std::string spill_;  // a piece that spans refills
};

// Opens path and hands every piece it reads to on_piece, the last one (the read that reports the
// end of the data, often empty) included. on_piece returns nothing, or false to stop early.
// Returns the failure to open the file; nothing is read then.
template <typename OnPiece>
platform::Status read_pieces(const std::string& path, OnPiece&& on_piece) {
  platform::InputFile file;
  if (platform::Status st = file.open(path); !st.ok()) return st;
  LineReader reader(file);
  std::string_view piece;
  bool end = false;
  while (!end) {
    end = reader.next(piece);
    if constexpr (std::is_same_v<decltype(on_piece(piece)), bool>) {
      if (!on_piece(piece)) break;
    } else {
      on_piece(piece);
    }
  }
  return {};
}

// Hands each line of a text in memory to on_line, without its LF: "a\nb\n" and "a\nb" both give
// "a" and "b", "a\n\nb" an empty line between them; the empty text after a last LF is no line. A
// CR before the LF stays. on_line returns nothing, or false to stop early; returns false when it
// stopped early.
template <typename OnLine>
bool for_each_line(std::string_view text, OnLine&& on_line) {
  while (!text.empty()) {
    const size_t lf = text.find('\n');
    const std::string_view line = text.substr(0, lf);
    text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
    if constexpr (std::is_same_v<decltype(on_line(line)), bool>) {
      if (!on_line(line)) return false;
    } else {
      on_line(line);
    }
  }
  return true;
}

// s without its leading and trailing CR and LF bytes; blanks and tabs stay.
std::string_view seqTrim(std::string_view s);

// The piece is not empty after trimming.
inline bool passes_trimmed_test(std::string_view piece) {
  return !seqTrim(piece).empty();
}
// The piece, as read with its LF, holds two bytes or more.
inline bool passes_raw_test(std::string_view piece) {
  return piece.size() >= 2;
}

}  // namespace panrbh
