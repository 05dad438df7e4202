/*
 * Gathers text in memory and hands it to the file block by block. After the first failure is told
 * on the console, flush() drops what was gathered without writing it, while the file stays open
 * until close().
 */
#include "core/writer.h"

#include "core/console.h"

namespace panrbh {

platform::Status BufferedWriter::create(const std::string& path, const std::string& shown) {
  shown_ = shown.empty() ? path : shown;
  failed_ = false;
  pending_.clear();
  platform::Status st = out_.create(path);
  if (st.ok()) return st;
  return platform::Status(st.operation(), shown_, st.code());
}

void BufferedWriter::report(const platform::Status& status) {
  failed_ = true;
  console_.fail(write_tag_, platform::Status(status.operation(), shown_, status.code()));
}

void BufferedWriter::fail(const platform::Status& status) {
  if (!failed_) console_.fail(write_tag_, status);
  failed_ = true;
  pending_.clear();
}

void BufferedWriter::flush() {
  if (out_.is_open() && !failed_ && !pending_.empty()) {
    if (platform::Status st = out_.write(pending_); !st.ok()) report(st);
  }
  // Cleared after a failed write too, so a dropped file does not pile up text in memory.
  pending_.clear();
}

void BufferedWriter::close() {
  if (!out_.is_open()) return;
  flush();
  platform::Status st = out_.close();
  // The flush above may have reported a failure already, and one file is reported once.
  if (!st.ok() && !failed_) report(st);
}

}  // namespace panrbh
