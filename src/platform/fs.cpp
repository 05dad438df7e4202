#include "platform/fs.h"

namespace panrbh::platform {

std::string join(std::string_view dir, std::string_view name) {
  std::string out;
  out.reserve(dir.size() + 1 + name.size());
  out.append(dir);
  out.push_back(kSeparator);
  out.append(name);
  return out;
}

std::string parent(std::string_view path) {
  size_t at = path.rfind(kSeparator);
  return at == std::string_view::npos ? std::string() : std::string(path.substr(0, at));
}

void remove_flat_dir(const std::string& path) {
  Result<std::vector<std::string>> names = list_dir(path);
  if (names.ok()) {
    for (const std::string& name : *names) static_cast<void>(remove_file(join(path, name)));
  }
  static_cast<void>(remove_dir(path));
}

}  // namespace panrbh::platform
