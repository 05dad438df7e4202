/*
 * Path arithmetic and the file operations that can be built from the platform's primitives alone.
 * Paths are treated as text here, without asking the file system. The synced replacement chains
 * create, write, sync, close, rename and folder sync, each step running only if the earlier ones
 * succeeded, apart from the close.
 */
#include "platform/fs.h"

#include <algorithm>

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

namespace {

// The folder names of a path, empty ones (a root, doubled separators) left out.
std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> out;
  while (!path.empty()) {
    size_t at = path.find(kSeparator);
    std::string_view name = path.substr(0, at);
    if (!name.empty()) out.push_back(name);
    if (at == std::string_view::npos) break;
    path.remove_prefix(at + 1);
  }
  return out;
}

}  // namespace

bool path_within(std::string_view inner, std::string_view outer) {
  const std::vector<std::string_view> in = components(inner);
  const std::vector<std::string_view> out = components(outer);
  // Outer's names must be the first names of inner: {data, run} begins {data, run, db} but not
  // {data, run2}.
  return out.size() <= in.size() && std::equal(out.begin(), out.end(), in.begin());
}

Status replace_file_synced(const std::string& path, std::string_view content) {
  const std::string temp = path + ".partial";
  OutputFile out;
  Status st = out.create(temp);
  if (st.ok()) st = out.write(content);
  if (st.ok()) st = out.sync();
  // Closes whatever happened before, but keeps the earlier error if there is one.
  if (Status closed = out.close(); st.ok()) st = closed;
  if (st.ok()) st = rename_file(temp, path);
  if (!st.ok()) {
    static_cast<void>(remove_file(temp));
    return st;
  }
  const std::string dir = parent(path);
  // A bare file name has an empty parent; its entry is in the working directory.
  return sync_dir(dir.empty() ? "." : dir);
}

void remove_flat_dir(const std::string& path) {
  Result<std::vector<std::string>> names = list_dir(path);
  if (names.ok()) {
    for (const std::string& name : *names) static_cast<void>(remove_file(join(path, name)));
  }
  static_cast<void>(remove_dir(path));
}

}  // namespace panrbh::platform
