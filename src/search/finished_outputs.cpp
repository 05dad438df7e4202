/*
 * Lets a later run tell which tool outputs are complete. A tool writes to a temporary path in the
 * partial folder; promote moves the result to its final place and then stores a record of the
 * command and its inputs in the done folder. is_finished compares that stored record with the one
 * expected now, so a changed argument or input makes the output count as unfinished.
 * prepare_state_dirs makes the folders these steps write to, and discard drops what a tool left
 * behind.
 */
#include "search/finished_outputs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "platform/fs.h"
#include "run/layout.h"

namespace panrbh {

namespace {

const std::string kPartialDir = platform::join(kStateDir, "partial");
const std::string kDoneDir = platform::join(kStateDir, "done");

// Any failure of stat gives a "missing" line instead of an error, so the record changes once the
// file appears. Nanoseconds are padded to nine digits: 5 s and 42 ns give "5.000000042".
std::string input_stamp(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return "input\t" + path + "\tmissing\n";
  char buf[96];
  std::snprintf(buf, sizeof buf, "\t%lld\t%lld.%09ld\n", static_cast<long long>(st.st_size),
                static_cast<long long>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec);
  return "input\t" + path + buf;
}

// Appends to out, so the caller passes an empty string. False means the file could not be opened.
bool read_whole(const std::string& path, std::string& out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  std::fclose(f);
  return true;
}

}  // namespace

// Order counts: the same arguments or inputs in another order make a different record.
std::string make_record(const std::vector<std::string>& argv,
                        const std::vector<std::string>& inputs) {
  std::string record;
  for (const std::string& a : argv) record += "arg\t" + a + "\n";
  for (const std::string& in : inputs) record += input_stamp(in);
  return record;
}

ToolOutput database_output(const std::string& strain, const std::string& record) {
  ToolOutput out;
  out.kind = ToolOutput::Kind::Database;
  out.name = strain;
  // A prefix rather than a file: the database's files add endings such as ".pin" to it.
  out.final_path = db_path(strain);
  // A folder of its own, so the database files keep their names and only need moving.
  const std::string base = blast_name(strain);
  out.temp_path = platform::join(platform::join(kPartialDir, "db." + base), base);
  out.record_path = platform::join(platform::join(kDoneDir, kDbDir), strain);
  out.record = record;
  return out;
}

ToolOutput hit_table_output(const std::string& name, const std::string& record) {
  ToolOutput out;
  out.kind = ToolOutput::Kind::HitTable;
  out.name = name;
  out.final_path = platform::join(kBlastoutDir, name);
  out.temp_path = platform::join(kPartialDir, name);
  out.record_path = platform::join(platform::join(kDoneDir, kBlastoutDir), name);
  out.record = record;
  return out;
}

// Returns an empty string on success, else the description of the first folder that could not be
// made. Without clear_partial the list stays empty and nothing is removed.
std::string prepare_state_dirs(bool clear_partial) {
  platform::Listing left;
  if (clear_partial) left = platform::list_dir(kPartialDir);
  for (const std::string& name : left.names) {
    std::string path = platform::join(kPartialDir, name);
    if (platform::entry_kind(path) == platform::EntryKind::Directory) {
      // Goes one level deep, which fits the flat folder database_output gives each database; rmdir
      // removes a folder only once it is empty.
      for (const std::string& inner : platform::list_dir(path).names) {
        platform::remove_file(platform::join(path, inner));
      }
      ::rmdir(path.c_str());
    } else {
      platform::remove_file(path);
    }
  }
  for (const std::string& dir :
       {kPartialDir, platform::join(kDoneDir, kDbDir), platform::join(kDoneDir, kBlastoutDir)}) {
    if (int err = platform::make_dirs(dir); err != 0) return platform::describe("mkdir", dir, err);
  }
  return {};
}

// Needs both the identical record and the output itself, so an output deleted after its record was
// written counts as unfinished.
bool is_finished(const ToolOutput& out) {
  std::string stored;
  if (!read_whole(out.record_path, stored) || stored != out.record) return false;
  std::string probe =
      out.kind == ToolOutput::Kind::Database ? out.final_path + ".pin" : out.final_path;
  return platform::entry_kind(probe) == platform::EntryKind::Regular;
}

std::string promote(const ToolOutput& out) {
  // The old record goes first and the new one is written last. If the run stops in between there
  // is no record, and a half-moved output is not taken for a finished one.
  platform::remove_file(out.record_path);
  if (out.kind == ToolOutput::Kind::HitTable) {
    if (::rename(out.temp_path.c_str(), out.final_path.c_str()) != 0) {
      // errno is saved first because remove_file may change it.
      int err = errno;
      platform::remove_file(out.temp_path);
      return platform::describe("rename", out.temp_path, err);
    }
  } else {
    // temp_path ends in the database's base name, so cutting at the last separator gives the
    // folder that holds its files.
    std::string dir = out.temp_path.substr(0, out.temp_path.rfind(platform::kSeparator));
    platform::Listing files = platform::list_dir(dir);
    if (!files.ok) return platform::describe("list", dir, files.err);
    std::string db_dir = platform::join(kDbDir, "");
    for (const std::string& name : files.names) {
      std::string from = platform::join(dir, name);
      std::string to = db_dir + name;
      if (::rename(from.c_str(), to.c_str()) != 0) {
        int err = errno;
        // Drops the files not yet moved. Those already moved stay, but the record is gone, so the
        // database counts as unfinished.
        discard(out, false);
        return platform::describe("rename", from, err);
      }
    }
    ::rmdir(dir.c_str());
  }
  return platform::replace_file(out.record_path, out.record);
}

// With stale_too an earlier result is given up as well: a hit table's final file is removed, while
// a database's final files stay and lose only their record.
void discard(const ToolOutput& out, bool stale_too) {
  if (out.kind == ToolOutput::Kind::HitTable) {
    platform::remove_file(out.temp_path);
    if (stale_too) platform::remove_file(out.final_path);
  } else {
    std::string dir = out.temp_path.substr(0, out.temp_path.rfind(platform::kSeparator));
    for (const std::string& name : platform::list_dir(dir).names) {
      platform::remove_file(platform::join(dir, name));
    }
    ::rmdir(dir.c_str());
  }
  if (stale_too) platform::remove_file(out.record_path);
}

}  // namespace panrbh
