#include "platform/fs_win.h"

#include <windows.h>

#include <algorithm>

#include "platform/error_win.h"
#include "platform/file.h"
#include "platform/utf16_win.h"

namespace panrbh::platform::win {

std::string join(std::string_view dir, std::string_view name) {
  std::string out(dir);
  out += kSeparator;
  out += name;
  return out;
}

std::string error_text(int err) {
  return windows_error_text(static_cast<unsigned long>(err));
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
  std::optional<std::wstring> wide = to_wide(join(path, "*"));
  if (!wide) {
    result.err = ERROR_NO_UNICODE_TRANSLATION;
    return result;
  }
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileExW(wide->c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                 nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) {
    result.err = static_cast<int>(GetLastError());
    // An empty drive root has no entries at all; any folder has "." and "..".
    if (result.err == ERROR_FILE_NOT_FOUND) {
      result.err = 0;
      result.ok = true;
    }
    return result;
  }
  do {
    std::wstring_view name(data.cFileName);
    if (name == L"." || name == L"..") continue;
    result.names.push_back(to_utf8(name));
  } while (FindNextFileW(find, &data));
  DWORD err = GetLastError();
  FindClose(find);
  if (err != ERROR_NO_MORE_FILES) {
    result.err = static_cast<int>(err);
    result.names.clear();
    return result;
  }
  // Byte order of the UTF-8 names, which is code point order.
  std::sort(result.names.begin(), result.names.end());
  result.ok = true;
  return result;
}

namespace {

DWORD attributes(const std::string& path, DWORD* err) {
  std::optional<std::wstring> wide = to_wide(path);
  if (!wide) {
    *err = ERROR_NO_UNICODE_TRANSLATION;
    return INVALID_FILE_ATTRIBUTES;
  }
  DWORD a = GetFileAttributesW(wide->c_str());
  *err = a == INVALID_FILE_ATTRIBUTES ? GetLastError() : 0;
  return a;
}

bool is_separator(char c) {
  return c == '\\' || c == '/';
}

// Where the path's root ends: "C:\", "\\server\share\", "\\?\C:\", or 0 for a relative path.
size_t root_length(const std::string& path) {
  if (path.size() >= 2 && path[1] == ':') return path.size() >= 3 && is_separator(path[2]) ? 3 : 2;
  if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
    size_t pos = 2;
    for (int parts = 0; parts < 2 && pos < path.size(); ++parts) {
      while (pos < path.size() && !is_separator(path[pos])) ++pos;
      if (pos < path.size()) ++pos;
    }
    return pos;
  }
  return path.size() >= 1 && is_separator(path[0]) ? 1 : 0;
}

}  // namespace

int make_dirs(const std::string& path) {
  if (path.empty()) return ERROR_PATH_NOT_FOUND;
  for (size_t pos = root_length(path); pos <= path.size(); ++pos) {
    if (pos != path.size() && !is_separator(path[pos])) continue;
    std::string prefix = path.substr(0, pos);
    if (prefix.empty() || is_separator(prefix.back())) continue;
    std::optional<std::wstring> wide = to_wide(prefix);
    if (!wide) return ERROR_NO_UNICODE_TRANSLATION;
    if (!CreateDirectoryW(wide->c_str(), nullptr)) {
      DWORD err = GetLastError();
      if (err != ERROR_ALREADY_EXISTS && err != ERROR_ACCESS_DENIED) return static_cast<int>(err);
    }
  }
  // An existing folder is fine; a file of that name, or a folder that could not be made, not.
  DWORD err = 0;
  DWORD a = attributes(path, &err);
  if (a == INVALID_FILE_ATTRIBUTES) return static_cast<int>(err);
  return (a & FILE_ATTRIBUTE_DIRECTORY) != 0 ? 0 : ERROR_DIRECTORY;
}

EntryKind entry_kind(const std::string& path) {
  DWORD err = 0;
  DWORD a = attributes(path, &err);
  if (a == INVALID_FILE_ATTRIBUTES) return EntryKind::Missing;
  if ((a & FILE_ATTRIBUTE_DIRECTORY) != 0) return EntryKind::Directory;
  if ((a & FILE_ATTRIBUTE_DEVICE) != 0) return EntryKind::Other;
  return EntryKind::Regular;
}

std::string replace_file(const std::string& path, std::string_view content) {
  const std::string temp = path + ".partial";
  std::optional<std::wstring> wide_temp = to_wide(temp);
  std::optional<std::wstring> wide_path = to_wide(path);
  if (!wide_temp || !wide_path) return describe("create", temp, ERROR_NO_UNICODE_TRANSLATION);
  OutputFile out;
  if (int err = out.create(temp); err != 0) return describe("create", temp, err);
  if (int err = out.write(content); err != 0) {
    out.close();
    DeleteFileW(wide_temp->c_str());
    return describe("write", temp, err);
  }
  if (int err = out.close(); err != 0) {
    DeleteFileW(wide_temp->c_str());
    return describe("close", temp, err);
  }
  if (!MoveFileExW(wide_temp->c_str(), wide_path->c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    int err = static_cast<int>(GetLastError());
    DeleteFileW(wide_temp->c_str());
    return describe("rename", temp, err);
  }
  return {};
}

std::string current_dir() {
  DWORD n = GetCurrentDirectoryW(0, nullptr);
  if (n == 0) return {};
  std::wstring buf(n, L'\0');
  n = GetCurrentDirectoryW(n, buf.data());
  buf.resize(n);
  return to_utf8(buf);
}

int remove_file(const std::string& path) {
  std::optional<std::wstring> wide = to_wide(path);
  if (!wide) return ERROR_NO_UNICODE_TRANSLATION;
  if (DeleteFileW(wide->c_str())) return 0;
  DWORD err = GetLastError();
  return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND ? 0 : static_cast<int>(err);
}

FileStamp file_stamp(const std::string& path) {
  FileStamp stamp;
  std::optional<std::wstring> wide = to_wide(path);
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!wide || !GetFileAttributesExW(wide->c_str(), GetFileExInfoStandard, &data)) return stamp;
  stamp.ok = true;
  stamp.size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  // 100 ns steps since 1601-01-01; 1970-01-01 is 11644473600 s later.
  const int64_t ticks =
      static_cast<int64_t>((static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                           data.ftLastWriteTime.dwLowDateTime) -
      116444736000000000LL;
  int64_t seconds = ticks / 10000000;
  int64_t rest = ticks % 10000000;
  if (rest < 0) {
    rest += 10000000;
    --seconds;
  }
  stamp.seconds = seconds;
  stamp.nanoseconds = static_cast<int32_t>(rest * 100);
  return stamp;
}

}  // namespace panrbh::platform::win
