// platform/fs.h on Windows, through the wide-character API: names are UTF-8 inside the program
// and UTF-16 for the system. Paths given by the user may use / as well as \; the paths the run
// makes use \. Errors are Windows error codes.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>

#include "platform/error_win.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "platform/utf16_win.h"

namespace panrbh::platform {

namespace {

bool is_separator(char c) {
  return c == '\\' || c == '/';
}

// Where the path's root ends: 3 for "C:\", 2 for "C:", the length of "\\server\share\" or
// "\\?\C:\", 1 for "\", 0 for a relative path.
size_t root_length(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':') return path.size() >= 3 && is_separator(path[2]) ? 3 : 2;
  if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
    size_t pos = 2;
    for (int parts = 0; parts < 2 && pos < path.size(); ++parts) {
      while (pos < path.size() && !is_separator(path[pos])) ++pos;
      if (pos < path.size()) ++pos;
    }
    return pos;
  }
  return !path.empty() && is_separator(path[0]) ? 1 : 0;
}

// What the system says of an existing file or folder, links followed.
struct Info {
  BY_HANDLE_FILE_INFORMATION data;
  DWORD type;  // FILE_TYPE_DISK for files and folders
};

// Opens path only to look at it: no access to the content, so no sharing mode of another
// process stands in the way; FILE_FLAG_BACKUP_SEMANTICS opens folders too.
Handle open_to_look(const std::string& path) {
  std::optional<std::wstring> wide = wide_path(path);
  if (!wide) return Handle();
  return Handle(CreateFileW(wide->c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

std::optional<Info> look_at(const std::string& path) {
  Handle h = open_to_look(path);
  if (!h.valid()) return std::nullopt;
  Info info{};
  info.type = GetFileType(h.get());
  if (info.type != FILE_TYPE_DISK) return info;
  if (!GetFileInformationByHandle(h.get(), &info.data)) return std::nullopt;
  return info;
}

// Another process (a virus scanner, an indexer) may hold a file the run has just written for a
// moment, which makes renaming or removing it fail; such an operation is tried again a few times
// before its failure counts.
template <typename Op>
bool with_retries(Op op) {
  for (int attempt = 0;; ++attempt) {
    if (op()) return true;
    DWORD err = GetLastError();
    if (attempt == 20 || (err != ERROR_SHARING_VIOLATION && err != ERROR_LOCK_VIOLATION &&
                          err != ERROR_ACCESS_DENIED)) {
      SetLastError(err);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

bool is_missing(DWORD err) {
  return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND;
}

// Removes a file, a missing one counting as removed; false with the last error set otherwise.
bool delete_file(const std::wstring& path) {
  if (with_retries([&] { return DeleteFileW(path.c_str()) != 0; })) return true;
  DWORD err = GetLastError();
  if (is_missing(err)) return true;
  SetLastError(err);
  return false;
}

bool move_file(const std::string& from, const std::string& to, DWORD flags) {
  std::optional<std::wstring> wide_from = wide_path(from);
  std::optional<std::wstring> wide_to = wide_path(to);
  if (!wide_from || !wide_to) return false;
  return with_retries(
      [&] { return MoveFileExW(wide_from->c_str(), wide_to->c_str(), flags) != 0; });
}

}  // namespace

bool is_absolute(std::string_view path) {
  return root_length(path) > 0;
}

Result<std::vector<std::string>> list_dir(const std::string& path) {
  std::optional<Info> info = look_at(path);
  if (!info) return Status("list", path, last_win_error());
  if (info->type != FILE_TYPE_DISK ||
      (info->data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return Status("list", path, win_error(ERROR_DIRECTORY));
  }
  std::optional<std::wstring> pattern = wide_path(join(path, "*"));
  if (!pattern) return Status("list", path, last_win_error());
  std::vector<std::string> names;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileExW(pattern->c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                 nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) {
    DWORD err = GetLastError();
    // A drive's empty root has no entries at all; every other folder has "." and "..".
    if (err == ERROR_FILE_NOT_FOUND) return names;
    return Status("list", path, win_error(err));
  }
  do {
    std::wstring_view name(data.cFileName);
    if (name == L"." || name == L"..") continue;
    names.push_back(to_utf8(name));
  } while (FindNextFileW(find, &data));
  DWORD err = GetLastError();
  FindClose(find);
  if (err != ERROR_NO_MORE_FILES) return Status("list", path, win_error(err));
  // Ascending byte order of the UTF-8 names, which is the order of their code points.
  std::sort(names.begin(), names.end());
  return names;
}

Status make_dirs(const std::string& path) {
  if (path.empty()) return Status("mkdir", path, win_error(ERROR_PATH_NOT_FOUND));
  for (size_t pos = root_length(path); pos <= path.size(); ++pos) {
    if (pos != path.size() && !is_separator(path[pos])) continue;
    std::string prefix = path.substr(0, pos);
    if (prefix.empty() || is_separator(prefix.back())) continue;
    std::optional<std::wstring> wide = wide_path(prefix);
    if (!wide) return Status("mkdir", path, last_win_error());
    if (!CreateDirectoryW(wide->c_str(), nullptr)) {
      DWORD err = GetLastError();
      // A parent the user may not create in (a drive's root, a share) can exist all the same:
      // the check below tells.
      if (err != ERROR_ALREADY_EXISTS && err != ERROR_ACCESS_DENIED) {
        return Status("mkdir", path, win_error(err));
      }
    }
  }
  // An existing folder is fine; a file of that name, or a folder that could not be made, not.
  std::optional<Info> info = look_at(path);
  if (!info) return Status("mkdir", path, last_win_error());
  if (info->type != FILE_TYPE_DISK ||
      (info->data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return Status("mkdir", path, win_error(ERROR_DIRECTORY));
  }
  return {};
}

EntryKind entry_kind(const std::string& path) {
  std::optional<Info> info = look_at(path);
  if (!info) return EntryKind::Missing;
  if (info->type != FILE_TYPE_DISK) return EntryKind::Other;
  if ((info->data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EntryKind::Directory;
  if ((info->data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) != 0) return EntryKind::Other;
  return EntryKind::Regular;
}

std::optional<FileStamp> file_stamp(const std::string& path) {
  std::optional<Info> info = look_at(path);
  if (!info || info->type != FILE_TYPE_DISK) return std::nullopt;
  const BY_HANDLE_FILE_INFORMATION& d = info->data;
  // Steps of 100 ns since 1601-01-01; 1970-01-01 is 11644473600 s later.
  const int64_t ticks =
      static_cast<int64_t>((static_cast<uint64_t>(d.ftLastWriteTime.dwHighDateTime) << 32) |
                           d.ftLastWriteTime.dwLowDateTime) -
      INT64_C(116444736000000000);
  FileStamp stamp;
  stamp.size =
      static_cast<int64_t>((static_cast<uint64_t>(d.nFileSizeHigh) << 32) | d.nFileSizeLow);
  stamp.mtime_ns = ticks * 100;
  return stamp;
}

Status replace_file(const std::string& path, std::string_view content) {
  const std::string temp = path + ".partial";
  OutputFile out;
  if (Status st = out.create(temp); !st.ok()) return st;
  std::optional<std::wstring> wide_temp = wide_path(temp);
  auto drop_temp = [&] {
    if (wide_temp) delete_file(*wide_temp);
  };
  if (Status st = out.write(content); !st.ok()) {
    static_cast<void>(out.close());
    drop_temp();
    return st;
  }
  if (Status st = out.close(); !st.ok()) {
    drop_temp();
    return st;
  }
  // One step: the file is the old one or the new one, never a mix, and never missing.
  if (!move_file(temp, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    Status st("rename", temp, last_win_error());
    drop_temp();
    return st;
  }
  return {};
}

Status rename_file(const std::string& from, const std::string& to) {
  if (!move_file(from, to, MOVEFILE_REPLACE_EXISTING)) {
    return Status("rename", from, last_win_error());
  }
  return {};
}

Status sync_file(const std::string& path) {
  std::optional<std::wstring> wide = wide_path(path);
  if (!wide) return Status("sync", path, last_win_error());
  // FlushFileBuffers needs a handle with write access; the content is left as it is.
  Handle h(CreateFileW(wide->c_str(), GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h.valid()) return Status("sync", path, last_win_error());
  if (!FlushFileBuffers(h.get())) return Status("sync", path, last_win_error());
  return {};
}

// Windows offers an ordinary user no way to flush a folder's entries; NTFS keeps them consistent
// through its own log, so a rename is whole or absent after a crash. Nothing to wait for here.
Status sync_dir(const std::string&) {
  return {};
}

Status remove_file(const std::string& path) {
  std::optional<std::wstring> wide = wide_path(path);
  if (!wide || !delete_file(*wide)) return Status("remove", path, last_win_error());
  return {};
}

Status remove_dir(const std::string& path) {
  std::optional<std::wstring> wide = wide_path(path);
  if (!wide) return Status("rmdir", path, last_win_error());
  if (!with_retries([&] { return RemoveDirectoryW(wide->c_str()) != 0; })) {
    DWORD err = GetLastError();
    if (!is_missing(err)) return Status("rmdir", path, win_error(err));
  }
  return {};
}

namespace {

// A link or junction is removed as an entry of its own, never followed into.
Status remove_below(const std::string& path) {
  std::optional<std::wstring> wide = wide_path(path);
  if (!wide) return Status("remove", path, last_win_error());
  const DWORD attributes = GetFileAttributesW(wide->c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD err = GetLastError();
    return is_missing(err) ? Status() : Status("remove", path, win_error(err));
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return remove_file(path);
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    Result<std::vector<std::string>> names = list_dir(path);
    if (!names.ok()) return names.status();
    for (const std::string& name : *names) {
      if (Status s = remove_below(join(path, name)); !s.ok()) return s;
    }
  }
  return remove_dir(path);
}

}  // namespace

Status remove_tree(const std::string& path) {
  if (path.empty()) return Status("remove", path, win_error(ERROR_INVALID_PARAMETER));
  return remove_below(path);
}

// A symbolic link where the system lets this user make one (an administrator, or Windows 10's
// developer mode); else a hard link, which anyone may make on the volume of the target; else, on
// another volume, a copy.
Status make_link(const std::string& target, const std::string& link) {
  std::optional<std::wstring> wide_target = wide_path(target);
  std::optional<std::wstring> wide_link = wide_path(link);
  if (!wide_target || !wide_link) return Status("link", link, last_win_error());
  constexpr DWORD kUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
  if (CreateSymbolicLinkW(wide_link->c_str(), wide_target->c_str(), kUnprivileged) &&
      entry_kind(link) == EntryKind::Regular) {
    return {};
  }
  static_cast<void>(DeleteFileW(wide_link->c_str()));
  if (CreateHardLinkW(wide_link->c_str(), wide_target->c_str(), nullptr)) return {};
  if (CopyFileW(wide_target->c_str(), wide_link->c_str(), TRUE)) return {};
  return Status("link", link, last_win_error());
}

Result<std::string> current_dir() {
  DWORD n = GetCurrentDirectoryW(0, nullptr);
  if (n == 0) return Status("resolve", ".", last_win_error());
  std::wstring buf(n, L'\0');
  n = GetCurrentDirectoryW(n, buf.data());
  if (n == 0) return Status("resolve", ".", last_win_error());
  if (n >= buf.size()) return Status("resolve", ".", win_error(ERROR_INSUFFICIENT_BUFFER));
  buf.resize(n);
  return to_utf8(buf);
}

Result<std::string> canonical_path(const std::string& path) {
  Handle h = open_to_look(path);
  if (!h.valid()) return Status("resolve", path, last_win_error());
  std::wstring buf(MAX_PATH, L'\0');
  while (true) {
    DWORD n = GetFinalPathNameByHandleW(h.get(), buf.data(), static_cast<DWORD>(buf.size()),
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return Status("resolve", path, last_win_error());
    if (n < buf.size()) {
      buf.resize(n);
      break;
    }
    buf.resize(n + 1);
  }
  // The system answers in its long-path form: \\?\C:\x, or \\?\UNC\server\share\x.
  std::wstring_view out = buf;
  if (out.substr(0, 8) == L"\\\\?\\UNC\\") return "\\\\" + to_utf8(out.substr(8));
  if (out.substr(0, 4) == L"\\\\?\\") out.remove_prefix(4);
  return to_utf8(out);
}

bool same_entry(const std::string& a, const std::string& b) {
  std::optional<Info> ia = look_at(a);
  std::optional<Info> ib = look_at(b);
  return ia && ib && ia->type == FILE_TYPE_DISK && ib->type == FILE_TYPE_DISK &&
         ia->data.dwVolumeSerialNumber == ib->data.dwVolumeSerialNumber &&
         ia->data.nFileIndexHigh == ib->data.nFileIndexHigh &&
         ia->data.nFileIndexLow == ib->data.nFileIndexLow;
}

namespace {

// The lock covers one byte far beyond the end of the file: a locked range cannot be read by
// others on Windows, and the process id at the start must stay readable for the next run.
constexpr DWORD kLockOffsetHigh = 0x40000000;

OVERLAPPED at_offset(DWORD low, DWORD high) {
  OVERLAPPED o{};
  o.Offset = low;
  o.OffsetHigh = high;
  return o;
}

}  // namespace

FolderLock::~FolderLock() {
  // Closing the file releases the lock; so does the system when the process ends.
  if (handle_ != kNoHandle) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

FolderLock::Outcome FolderLock::take(const std::string& path) {
  std::optional<std::wstring> wide = wide_path(path);
  HANDLE h = wide ? CreateFileW(wide->c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)
                  : INVALID_HANDLE_VALUE;
  if (h == INVALID_HANDLE_VALUE) {
    status_ = Status("open", path, last_win_error());
    return Outcome::Failed;
  }
  OVERLAPPED range = at_offset(0, kLockOffsetHigh);
  if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &range)) {
    DWORD err = GetLastError();
    if (err == ERROR_LOCK_VIOLATION || err == ERROR_IO_PENDING) {
      char buf[32];
      DWORD n = 0;
      OVERLAPPED start = at_offset(0, 0);
      if (!ReadFile(h, buf, sizeof buf - 1, &n, &start)) n = 0;
      holder_.assign(buf, n);
      while (!holder_.empty() && (holder_.back() == '\n' || holder_.back() == ' ')) {
        holder_.pop_back();
      }
      CloseHandle(h);
      return Outcome::Busy;
    }
    CloseHandle(h);
    status_ = Status("lock", path, win_error(err));
    return Outcome::Failed;
  }
  // The lock holds whether or not the process id could be written.
  std::string pid = std::to_string(GetCurrentProcessId()) + "\n";
  DWORD written = 0;
  OVERLAPPED start = at_offset(0, 0);
  bool ok = SetFilePointerEx(h, LARGE_INTEGER{}, nullptr, FILE_BEGIN) && SetEndOfFile(h) &&
            WriteFile(h, pid.data(), static_cast<DWORD>(pid.size()), &written, &start);
  static_cast<void>(ok);
  handle_ = reinterpret_cast<NativeHandle>(h);
  return Outcome::Taken;
}

}  // namespace panrbh::platform
