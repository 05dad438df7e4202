#include "core/line_reader.h"

#include <cstring>

namespace panrbh {

bool LineReader::fill() {
  if (eof_) return false;
  size_t n = file_.read(buf_, kBufferSize);
  if (n == 0) {
    eof_ = true;
    return false;
  }
  pos_ = 0;
  len_ = n;
  return true;
}

bool LineReader::next(std::string& piece) {
  piece.clear();
  while (true) {
    if (pos_ == len_ && !fill()) return true;
    const char* start = buf_ + pos_;
    size_t avail = len_ - pos_;
    const void* lf = std::memchr(start, '\n', avail);
    if (lf != nullptr) {
      size_t take = static_cast<size_t>(static_cast<const char*>(lf) - start) + 1;
      piece.append(start, take);
      pos_ += take;
      // A piece that ends exactly at the end of the data is followed by one more, empty piece
      // with the end flag, so the flag is never set here.
      return false;
    }
    piece.append(start, avail);
    pos_ = len_;
  }
}

bool LineReader::next(std::string_view& piece) {
  if (pos_ == len_ && !fill()) {
    piece = {};
    return true;
  }
  const char* start = buf_ + pos_;
  size_t avail = len_ - pos_;
  if (const void* lf = std::memchr(start, '\n', avail)) {
    size_t take = static_cast<size_t>(static_cast<const char*>(lf) - start) + 1;
    pos_ += take;
    piece = std::string_view(start, take);
    return false;
  }
  // The piece runs past this buffer: gather it whole.
  bool end = next(spill_);
  piece = spill_;
  return end;
}

std::string_view seqTrim(std::string_view s) {
  size_t begin = 0;
  size_t end = s.size();
  while (begin < end && (s[begin] == '\r' || s[begin] == '\n')) ++begin;
  while (end > begin && (s[end - 1] == '\r' || s[end - 1] == '\n')) --end;
  return s.substr(begin, end - begin);
}

}  // namespace panrbh
