/*
 * Words failures for the user; system errors get their text from describe().
 */
#include "platform/status.h"

namespace panrbh::platform {

std::string describe(std::string_view what, std::string_view path, const std::error_code& code) {
  std::string out(what);
  out += ' ';
  out += path;
  out += ": ";
  out += error_text(code);
  return out;
}

std::string Status::text() const {
  // Comes first because a told failure has no error code for describe() to word.
  if (told_) return message_;
  return ok() ? std::string() : describe(operation_, path_, code_);
}

}  // namespace panrbh::platform
