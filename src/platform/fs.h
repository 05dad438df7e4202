// File-system services the run needs, in the host's own terms. Everything above this layer
// builds paths with join() and parent() and never spells a separator itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"
#include "platform/status.h"

namespace panrbh::platform {

// The host's path separator (a backslash on Windows, where the tools are given db\A and
// blastout\A.vs.B.out); the run folder's own paths are relative to the working directory.
#ifdef _WIN32
inline constexpr char kSeparator = '\\';
#else
inline constexpr char kSeparator = '/';
#endif

// dir + separator + name, by plain concatenation: a separator already at the end of dir stays.
std::string join(std::string_view dir, std::string_view name);
// The path up to its last separator ("a/b/c" -> "a/b"); "" when it holds none.
std::string parent(std::string_view path);
// Whether path starts at the root of the file system (on Windows: a drive, a share or a root
// separator, so that it cannot be put after the working directory).
bool is_absolute(std::string_view path);

// Every entry but "." and "..", in ascending byte order.
Result<std::vector<std::string>> list_dir(const std::string& path);

// Makes a folder and its missing parents (0777 before umask); an existing folder is fine.
Status make_dirs(const std::string& path);

enum class EntryKind { Missing, Regular, Directory, Other };
EntryKind entry_kind(const std::string& path);

// Size and modification time (nanoseconds since the epoch), the stamp by which a later run can
// tell that a file changed; nothing when the file cannot be looked at.
struct FileStamp {
  int64_t size = 0;
  int64_t mtime_ns = 0;
  bool operator==(const FileStamp&) const = default;
};
std::optional<FileStamp> file_stamp(const std::string& path);

// Writes content to a fresh temporary file beside path, then renames it over path in one step.
// On any failure the old file stays as it was and the temporary file is removed.
Status replace_file(const std::string& path, std::string_view content);

// As replace_file, but the content is on the disk before the rename, and the rename is before it
// returns: for a record that a crash of the system must leave whole or absent, never empty.
Status replace_file_synced(const std::string& path, std::string_view content);

// Renames from over to (a file over a file, a folder to a free name).
Status rename_file(const std::string& from, const std::string& to);

// Waits until a file's content is on the disk, not only in the system's cache.
Status sync_file(const std::string& path);
// Waits until a folder's entries are on the disk: the files made, renamed into it or removed from
// it so far survive a crash of the system.
Status sync_dir(const std::string& path);

// Removes a file; a missing file counts as removed.
Status remove_file(const std::string& path);
// Removes an empty folder; a missing one counts as removed.
Status remove_dir(const std::string& path);
// Removes a folder with every file in it (one level: the folders the run makes hold files).
void remove_flat_dir(const std::string& path);
// Removes a folder and everything below it, at any depth, for the scratch folders that outside
// tools fill; links are removed, never followed. A missing folder counts as removed; an empty
// path is refused.
Status remove_tree(const std::string& path);

// Makes a symbolic link at link that points to target. On Windows, where a symbolic link needs a
// privilege most users lack, a hard link stands in for it, or else a copy: either reads the same.
Status make_link(const std::string& target, const std::string& link);

// The working directory's absolute path.
Result<std::string> current_dir();

// The absolute path of an existing file or folder with every link, "." and ".." resolved, so that
// two spellings of one file give one text.
Result<std::string> canonical_path(const std::string& path);

// Whether two paths name the same existing folder or file.
bool same_entry(const std::string& a, const std::string& b);

// Whether inner is outer itself or lies below it, for two canonical paths: compared folder by
// folder, so "/data/run2" does not lie below "/data/run".
bool path_within(std::string_view inner, std::string_view outer);

// A file lock that tells one run folder's runs apart: the operating system's advisory lock on a
// lock file, held for the life of the object and released by the system when the process ends
// however it ends, so a crashed run never leaves it stuck.
class FolderLock {
 public:
  enum class Outcome { Taken, Busy, Failed };
  FolderLock() = default;
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // Takes the lock on path (created if missing) and writes this process's id into it. Busy: another
  // process holds it (holder() is the process id it wrote); Failed: the file cannot be opened
  // (status() says why).
  Outcome take(const std::string& path);
  const std::string& holder() const { return holder_; }
  const Status& status() const { return status_; }

 private:
  NativeHandle handle_ = kNoHandle;
  std::string holder_;
  Status status_;
};

}  // namespace panrbh::platform
