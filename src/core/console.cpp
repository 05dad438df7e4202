/*
 * Builds a message, line feed included, in one buffer and hands it to a single write after wiping
 * the status line. A failure is first counted, then kept under a mutex, then printed like other
 * messages. status_text goes around that path, so a status line can write from its own wipe()
 * without being wiped again.
 */
#include "core/console.h"

#include "core/notes.h"

namespace panrbh {

Console::Console()
    : std_out_(platform::OutputFile::standard_output()),
      std_err_(platform::OutputFile::standard_error()),
      out_(&std_out_),
      err_(&std_err_) {}

void Console::emit(platform::OutputFile& to, std::string_view text, bool newline) {
  std::string message;
  message.reserve(text.size() + 1);
  message.append(text);
  if (newline) message.push_back('\n');
  if (StatusLine* line = status_.load()) line->wipe();
  // One write for the whole message; it only loops on a short write to a pipe. A console that
  // cannot be written to has nobody to tell.
  static_cast<void>(to.write(message));
}

void Console::say(std::string_view line) {
  emit(*out_, line, true);
}

void Console::keep_failure(std::string_view line) {
  std::lock_guard<std::mutex> lock(kept_mutex_);
  // Lines past the twentieth are not kept, but they are still counted and printed.
  if (kept_.size() < kKeptFailureLines) kept_.emplace_back(line);
}

std::vector<std::string> Console::failure_lines() const {
  std::lock_guard<std::mutex> lock(kept_mutex_);
  return kept_;
}

void Console::fail(std::string_view line) {
  mark_failure();
  keep_failure(line);
  emit(*out_, line, true);
}

void Console::fail(std::string_view tag, const platform::Status& status) {
  std::string line(tag);
  line += ' ';
  line += status.text();
  // The one-argument overload counts and keeps the failure, so it must not be marked here too.
  fail(line);
}

void Console::fail_raw(std::string_view text) {
  mark_failure();
  keep_failure(text);
  emit(*out_, text, false);
}

void Console::note(std::string_view line) {
  emit(*err_, line, true);
}

void Console::tell(std::string_view text) {
  std::string line(kNotePrefix);
  line += text;
  note(line);
}

void Console::status_text(std::string_view text) {
  static_cast<void>(err_->write(text));
}

}  // namespace panrbh
