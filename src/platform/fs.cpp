#include "platform/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/file.h"

namespace panrbh::platform {

std::string join(std::string_view dir, std::string_view name) {
  std::string out;
  out.reserve(dir.size() + 1 + name.size());
  out.append(dir);
  out.push_back(kSeparator);
  out.append(name);
  return out;
}

std::string error_text(int err) {
  char buf[256];
  // GNU strerror_r returns the text, which may or may not live in buf.
  const char* text = strerror_r(err, buf, sizeof buf);
  return text;
}

std::string describe(std::string_view what, std::string_view path, int err) {
  std::string out(what);
  out += ' ';
  out += path;
  out += ": ";
  out += error_text(err);
  return out;
}

Listing list_dir(const std::string& path) {
  Listing result;
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) {
    result.err = errno;
    return result;
  }
  errno = 0;
  while (dirent* entry = readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    result.names.emplace_back(name);
  }
  int err = errno;
  closedir(dir);
  if (err != 0) {
    result.err = err;
    result.names.clear();
    return result;
  }
  // std::string compares as unsigned bytes through char_traits<char>::compare (memcmp).
  std::sort(result.names.begin(), result.names.end());
  result.ok = true;
  return result;
}

int make_dirs(const std::string& path) {
  if (path.empty()) return ENOENT;
  std::string prefix;
  size_t pos = 0;
  while (true) {
    size_t next = path.find(kSeparator, pos);
    prefix = path.substr(0, next);
    if (!prefix.empty() && mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) return errno;
    if (next == std::string::npos) break;
    pos = next + 1;
  }
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return errno;
  if (!S_ISDIR(st.st_mode)) return ENOTDIR;
  return 0;
}

EntryKind entry_kind(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return EntryKind::Missing;
  if (S_ISREG(st.st_mode)) return EntryKind::Regular;
  if (S_ISDIR(st.st_mode)) return EntryKind::Directory;
  return EntryKind::Other;
}

std::string replace_file(const std::string& path, std::string_view content) {
  std::string temp = path + ".partial";
  OutputFile out;
  if (int err = out.create(temp); err != 0) return describe("create", temp, err);
  if (int err = out.write(content); err != 0) {
    out.close();
    ::unlink(temp.c_str());
    return describe("write", temp, err);
  }
  if (int err = out.close(); err != 0) {
    ::unlink(temp.c_str());
    return describe("close", temp, err);
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return describe("rename", temp, err);
  }
  return {};
}

std::string current_dir() {
  std::string buf(256, '\0');
  while (::getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) return {};
    buf.resize(buf.size() * 2);
  }
  buf.resize(std::char_traits<char>::length(buf.c_str()));
  return buf;
}

int remove_file(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return errno;
  return 0;
}

}  // namespace panrbh::platform
