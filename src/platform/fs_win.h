// The file-system services of platform/fs.h for Windows, through the wide-character API with
// UTF-8 names inside the program, plus the file stamps --resume compares. Errors are Windows
// error codes (GetLastError).
// A first version for the Windows platform layer, in a namespace of its own while the shared
// interface is being settled; the functions mirror fs.h one for one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace panrbh::platform::win {

inline constexpr char kSeparator = '\\';

std::string join(std::string_view dir, std::string_view name);

// The system's text for a Windows error code.
std::string error_text(int err);

// "<what> <path>: <system text>".
std::string describe(std::string_view what, std::string_view path, int err);

struct Listing {
  bool ok = false;
  int err = 0;
  std::vector<std::string> names;  // UTF-8, every entry but "." and "..", ascending byte order
};
Listing list_dir(const std::string& path);

// Makes a folder and its missing parents; an existing folder is fine. Returns 0 or the error.
int make_dirs(const std::string& path);

enum class EntryKind { Missing, Regular, Directory, Other };
EntryKind entry_kind(const std::string& path);

// Writes content to "<path>.partial", then puts it in place of path in one step
// (MoveFileExW with MOVEFILE_REPLACE_EXISTING). On failure the old file stays and the error
// text is returned; empty means success.
std::string replace_file(const std::string& path, std::string_view content);

std::string current_dir();

// A missing file counts as removed. Returns 0 or the error.
int remove_file(const std::string& path);

// Size and last-write time of a file, the time as seconds and nanoseconds since 1970 (in steps
// of 100 ns), as the POSIX build records them; ok is false when the file cannot be read.
struct FileStamp {
  bool ok = false;
  uint64_t size = 0;
  int64_t seconds = 0;
  int32_t nanoseconds = 0;
};
FileStamp file_stamp(const std::string& path);

}  // namespace panrbh::platform::win
