// The one rule by which every text file of a run is read: pieces that end at LF, through a
// 4096-byte buffer, with no limit on a line's length, and the two tests by which a reader counts
// a piece.
#pragma once

#include <string>
#include <string_view>

namespace panrbh {

class LineReader {
 public:
  static constexpr size_t kBufferSize = 4096;

  // Reads from an open descriptor it does not own; fd < 0 stands for a file that failed to open.
  explicit LineReader(int fd) : fd_(fd) {}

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

  int fd_;
  char buf_[kBufferSize];
  size_t pos_ = 0;
  size_t len_ = 0;
  bool eof_ = false;
  std::string spill_;  // a piece that spans refills
};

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
