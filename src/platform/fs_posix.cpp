/*
 * The POSIX side of the file-system services: thin wrappers that turn errno into a Status, plus a
 * few longer sequences. Removing a tree recurses through list_dir(), remove_file() and
 * remove_dir(), and both syncs share one helper. Since later calls may overwrite errno, it is
 * saved, or put into a Status, before any cleanup call. The folder lock lives exactly as long as
 * its open descriptor.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/errno_posix.h"
#include "platform/file.h"
#include "platform/fs.h"

namespace panrbh::platform {

std::string error_text(const std::error_code& code) {
  return code.message();
}

bool is_absolute(std::string_view path) {
  return !path.empty() && path.front() == '/';
}

Result<std::vector<std::string>> list_dir(const std::string& path) {
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return Status("list", path, last_errno());
  std::vector<std::string> names;
  // readdir returns null both at the end and on failure; only errno, cleared beforehand, tells
  // them apart.
  errno = 0;
  while (dirent* entry = readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    names.emplace_back(name);
  }
  int err = errno;
  closedir(dir);
  if (err != 0) return Status("list", path, errno_code(err));
  // std::string compares as unsigned bytes through char_traits<char>::compare (memcmp).
  std::sort(names.begin(), names.end());
  return names;
}

Status make_dirs(const std::string& path) {
  if (path.empty()) return Status("mkdir", path, errno_code(ENOENT));
  std::string prefix;
  size_t pos = 0;
  while (true) {
    size_t next = path.find(kSeparator, pos);
    // Grows the prefix by one name per round: "a/b" makes "a", then "a/b". For "/a" the first
    // prefix is empty and is skipped; at the last name next is npos, so substr takes the whole
    // path.
    prefix = path.substr(0, next);
    if (!prefix.empty() && mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) {
      return Status("mkdir", path, last_errno());
    }
    if (next == std::string::npos) break;
    pos = next + 1;
  }
  // EEXIST was accepted above, yet mkdir also gives it for a plain file of that name, so the final
  // path must prove to be a folder.
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return Status("mkdir", path, last_errno());
  if (!S_ISDIR(st.st_mode)) return Status("mkdir", path, errno_code(ENOTDIR));
  return {};
}

EntryKind entry_kind(const std::string& path) {
  struct stat st;
  // stat follows links, so a link to nothing counts as Missing, as does a path that cannot be
  // looked at for another reason.
  if (stat(path.c_str(), &st) != 0) return EntryKind::Missing;
  if (S_ISREG(st.st_mode)) return EntryKind::Regular;
  if (S_ISDIR(st.st_mode)) return EntryKind::Directory;
  return EntryKind::Other;
}

std::optional<FileStamp> file_stamp(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  // Seconds are widened to 64 bits before scaling: 2 s and 5 ns give 2000000005.
  return FileStamp{static_cast<int64_t>(st.st_size),
                   static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

Status replace_file(const std::string& path, std::string_view content) {
  // Beside path, so the rename stays within one folder and never has to cross file systems, where
  // it would fail.
  std::string temp = path + ".partial";
  OutputFile out;
  if (Status st = out.create(temp); !st.ok()) return st;
  if (Status st = out.write(content); !st.ok()) {
    static_cast<void>(out.close());
    ::unlink(temp.c_str());
    return st;
  }
  // A write error may surface only at close, so the old file is not replaced until close has
  // succeeded.
  if (Status st = out.close(); !st.ok()) {
    ::unlink(temp.c_str());
    return st;
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    Status st("rename", temp, last_errno());
    ::unlink(temp.c_str());
    return st;
  }
  return {};
}

Status rename_file(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return Status("rename", from, last_errno());
  return {};
}

namespace {

// fsync on a descriptor opened only to name the file or folder.
Status sync_entry(const std::string& path, int flags) {
  // Reading rights are enough for fsync, and a folder cannot be opened for writing at all.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | flags);
  if (fd < 0) return Status("sync", path, last_errno());
  int rc = ::fsync(fd);
  int err = errno;
  ::close(fd);
  return rc == 0 ? Status() : Status("sync", path, errno_code(err));
}

}  // namespace

Status sync_file(const std::string& path) {
  return sync_entry(path, 0);
}

Status sync_dir(const std::string& path) {
  // O_DIRECTORY makes the open fail when path is no folder.
  return sync_entry(path, O_DIRECTORY);
}

Status remove_file(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return Status("remove", path, last_errno());
  return {};
}

Status remove_dir(const std::string& path) {
  if (::rmdir(path.c_str()) != 0 && errno != ENOENT) return Status("rmdir", path, last_errno());
  return {};
}

namespace {

Status remove_below(const std::string& path) {
  struct stat st;
  // lstat looks at a link itself, so a link to a folder is unlinked below instead of being
  // descended into. An entry that has already vanished counts as removed.
  if (lstat(path.c_str(), &st) != 0) {
    return errno == ENOENT ? Status() : Status("remove", path, last_errno());
  }
  if (!S_ISDIR(st.st_mode)) return remove_file(path);
  Result<std::vector<std::string>> names = list_dir(path);
  if (!names.ok()) return names.status();
  for (const std::string& name : *names) {
    // The first failure ends the removal; entries already removed stay removed.
    if (Status s = remove_below(join(path, name)); !s.ok()) return s;
  }
  return remove_dir(path);
}

}  // namespace

Status remove_tree(const std::string& path) {
  if (path.empty()) return Status("remove", path, errno_code(EINVAL));
  return remove_below(path);
}

Status make_link(const std::string& target, const std::string& link) {
  if (::symlink(target.c_str(), link.c_str()) != 0) return Status("link", link, last_errno());
  return {};
}

Result<std::string> current_dir() {
  std::string buf(256, '\0');
  // ERANGE means the buffer is too short: 256 bytes become 512, then 1024, until the path and its
  // terminator fit.
  while (::getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) return Status("resolve", ".", last_errno());
    buf.resize(buf.size() * 2);
  }
  // Cuts the string at the terminator, dropping the unused rest of the buffer.
  buf.resize(std::char_traits<char>::length(buf.c_str()));
  return buf;
}

Result<std::string> canonical_path(const std::string& path) {
  // Given a null buffer, realpath allocates the result with malloc, so it must go back through
  // free.
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return Status("resolve", path, last_errno());
  std::string out(resolved);
  std::free(resolved);
  return out;
}

bool same_entry(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  // Device and inode together identify an entry; inode numbers alone repeat across file systems.
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

FolderLock::~FolderLock() {
  // Closing the file releases the lock.
  if (handle_ != kNoHandle) ::close(static_cast<int>(handle_));
}

FolderLock::Outcome FolderLock::take(const std::string& path) {
  // No O_TRUNC: the file may hold the id of a process that has the lock, which the Busy branch
  // reads.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    status_ = Status("open", path, last_errno());
    return Outcome::Failed;
  }
  // LOCK_NB returns at once instead of waiting for the holder. The lock belongs to this opening of
  // the file, so a second FolderLock in the same process finds it busy too.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int err = errno;
    if (err == EWOULDBLOCK) {
      char buf[32];
      ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
      // The holder may not have written its id yet, or the read may fail; holder_ is then empty.
      holder_.assign(buf, n > 0 ? static_cast<size_t>(n) : 0);
      while (!holder_.empty() && (holder_.back() == '\n' || holder_.back() == ' ')) {
        holder_.pop_back();
      }
      ::close(fd);
      return Outcome::Busy;
    }
    ::close(fd);
    status_ = Status("lock", path, errno_code(err));
    return Outcome::Failed;
  }
  // Written only once the lock is held, so a refused run cannot overwrite the holder's id.
  std::string pid = std::to_string(::getpid()) + "\n";
  // The lock holds whether or not the process id could be written.
  bool written = ::ftruncate(fd, 0) == 0 &&
                 ::pwrite(fd, pid.data(), pid.size(), 0) == static_cast<ssize_t>(pid.size());
  static_cast<void>(written);
  // Keeping the descriptor open is what keeps the lock.
  handle_ = fd;
  return Outcome::Taken;
}

}  // namespace panrbh::platform
