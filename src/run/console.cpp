#include "run/console.h"

#include "platform/file.h"

namespace panrbh {

void Console::emit(int fd, std::string_view text, bool newline) {
  std::string message;
  message.reserve(text.size() + 1);
  message.append(text);
  if (newline) message.push_back('\n');
  if (StatusLine* line = status_.load()) line->wipe();
  // One write for the whole message; write_all only loops on a short write to a pipe.
  platform::write_all(fd, message);
}

void Console::say(std::string_view line) {
  emit(out_fd_, line, true);
}

void Console::fail(std::string_view line) {
  mark_failure();
  emit(out_fd_, line, true);
}

void Console::fail_raw(std::string_view text) {
  mark_failure();
  emit(out_fd_, text, false);
}

void Console::note(std::string_view line) {
  emit(err_fd_, line, true);
}

}  // namespace panrbh
