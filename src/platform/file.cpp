/*
 * Collects a file's bytes in 4096-byte chunks until read() gives 0; read_status() then decides
 * between text and error.
 */
#include "platform/file.h"

namespace panrbh::platform {

Result<std::string> read_whole(const std::string& path) {
  InputFile in;
  if (Status st = in.open(path); !st.ok()) return st;
  std::string out;
  char buf[4096];
  while (size_t n = in.read(buf, sizeof buf)) out.append(buf, n);
  if (!in.read_status().ok()) return in.read_status();
  return out;
}

}  // namespace panrbh::platform
