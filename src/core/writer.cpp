#include "core/writer.h"

#include "core/console.h"

namespace panrbh {

platform::Status BufferedWriter::create(const std::string& path) {
  path_ = path;
  failed_ = false;
  pending_.clear();
  return out_.create(path);
}

void BufferedWriter::report(const platform::Status& status) {
  failed_ = true;
  console_.fail(write_tag_, status);
}

void BufferedWriter::flush() {
  if (out_.is_open() && !failed_ && !pending_.empty()) {
    if (platform::Status st = out_.write(pending_); !st.ok()) report(st);
  }
  pending_.clear();
}

void BufferedWriter::close() {
  if (!out_.is_open()) return;
  flush();
  platform::Status st = out_.close();
  if (!st.ok() && !failed_) report(st);
}

}  // namespace panrbh
