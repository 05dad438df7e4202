/*
 * Gathers appended text into blocks for a temporary file, which finish() closes and renames over
 * the target. The first failure stays in failure_ and makes later appends do nothing; the
 * destructor drops the temporary file if finish() never ran.
 */
#include "core/text_out.h"

#include "platform/fs.h"

namespace panrbh {

ReplacedFile::ReplacedFile(std::string path) : path_(std::move(path)), temp_(path_ + ".partial") {
  failure_ = out_.create(temp_);
}

ReplacedFile::~ReplacedFile() {
  if (!finished_) drop();
}

void ReplacedFile::drop() {
  // After a failed create there is no open file to clean up.
  if (!out_.is_open() && !failure_.ok() && failure_.operation() == "create") return;
  static_cast<void>(out_.close());
  static_cast<void>(platform::remove_file(temp_));
}

void ReplacedFile::append(std::string_view piece) {
  if (!failure_.ok()) return;
  pending_.append(piece);
  if (pending_.size() < kBlockBytes) return;
  failure_ = out_.write(pending_);
  pending_.clear();
}

platform::Status ReplacedFile::finish() {
  finished_ = true;
  if (failure_.ok() && !pending_.empty()) failure_ = out_.write(pending_);
  pending_ = {};
  // Closes even after a failed write, but keeps the earlier failure.
  if (platform::Status closed = out_.close(); failure_.ok()) failure_ = closed;
  if (failure_.ok()) failure_ = platform::rename_file(temp_, path_);
  if (!failure_.ok()) drop();
  return failure_;
}

}  // namespace panrbh
