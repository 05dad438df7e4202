// File-system services the run needs, in the host's own terms. Everything above this layer
// builds paths with join() and never spells a separator itself.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace panrbh::platform {

// The host's path separator; the run folder's own paths are relative to the working directory.
inline constexpr char kSeparator = '/';

// dir + separator + name, by plain concatenation: a separator already at the end of dir stays.
std::string join(std::string_view dir, std::string_view name);

// The system's text for an error number, e.g. "No such file or directory".
std::string error_text(int err);

// "<what> <path>: <system text>", the form every file failure is reported in.
std::string describe(std::string_view what, std::string_view path, int err);

struct Listing {
  bool ok = false;
  int err = 0;                     // set when !ok
  std::vector<std::string> names;  // every entry but "." and "..", ascending byte order
};
Listing list_dir(const std::string& path);

// Makes a folder and its missing parents (0777 before umask); an existing folder is fine.
// Returns 0 or the error number.
int make_dirs(const std::string& path);

enum class EntryKind { Missing, Regular, Directory, Other };
EntryKind entry_kind(const std::string& path);

// Writes content to a fresh temporary file beside path, then renames it over path in one step.
// On any failure the old file stays as it was, the temporary file is removed, and the error
// text (naming the file) is returned; an empty result means success.
std::string replace_file(const std::string& path, std::string_view content);

// The working directory's absolute path; empty when it cannot be found.
std::string current_dir();

// Removes a file; a missing file counts as removed. Returns 0 or the error number.
int remove_file(const std::string& path);

}  // namespace panrbh::platform
