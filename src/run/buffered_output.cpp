/*
 * Hands the pending block to the file and turns the first error into one console line.
 */
#include "run/buffered_output.h"

#include "platform/fs.h"
#include "run/console.h"

namespace panrbh {

bool BufferedOutput::create(const std::string& path, std::string_view create_tag) {
  path_ = path;
  if (int err = out_.create(path); err != 0) {
    console_.fail(std::string(create_tag) + " " + platform::describe("create", path, err));
    return false;
  }
  return true;
}

void BufferedOutput::flush() {
  if (out_.is_open() && !write_failed_ && !pending_.empty()) {
    if (int err = out_.write(pending_); err != 0) {
      write_failed_ = true;
      console_.fail("Error: " + platform::describe("write", path_, err));
    }
  }
  // Cleared after a failure too: append still takes text while the file is open, and pending_
  // would grow without limit.
  pending_.clear();
}

}  // namespace panrbh
