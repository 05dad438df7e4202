#include "core/finished_outputs.h"

#include <cinttypes>
#include <cstdio>
#include <optional>

#include "core/layout.h"
#include "platform/file.h"
#include "platform/fs.h"

namespace panrbh {

namespace {

const std::string kPartialDir = platform::join(kStateDir, "partial");
const std::string kDoneDir = platform::join(kStateDir, "done");

std::string input_stamp(const std::string& path) {
  std::optional<platform::FileStamp> stamp = platform::file_stamp(path);
  if (!stamp) return "input\t" + path + "\tmissing\n";
  char buf[96];
  std::snprintf(buf, sizeof buf, "\t%" PRId64 "\t%" PRId64 ".%09" PRId64 "\n", stamp->size,
                stamp->mtime_ns / 1000000000, stamp->mtime_ns % 1000000000);
  return "input\t" + path + buf;
}

}  // namespace

std::string make_record(const std::vector<std::string>& argv,
                        const std::vector<std::string>& inputs) {
  std::string record;
  for (const std::string& a : argv) record += "arg\t" + a + "\n";
  for (const std::string& in : inputs) record += input_stamp(in);
  return record;
}

ToolOutput database_output(const std::string& strain, const std::string& db_path,
                           const std::string& record) {
  ToolOutput out;
  out.kind = ToolOutput::Kind::Database;
  out.name = strain;
  out.final_path = db_path;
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

platform::Status prepare_state_dirs(bool clear_partial) {
  if (clear_partial) {
    platform::Result<std::vector<std::string>> left = platform::list_dir(kPartialDir);
    for (const std::string& name : left.value()) {
      std::string path = platform::join(kPartialDir, name);
      if (platform::entry_kind(path) == platform::EntryKind::Directory) {
        platform::remove_flat_dir(path);
      } else {
        static_cast<void>(platform::remove_file(path));
      }
    }
  }
  for (const std::string& dir :
       {kPartialDir, platform::join(kDoneDir, kDbDir), platform::join(kDoneDir, kBlastoutDir)}) {
    if (platform::Status st = platform::make_dirs(dir); !st.ok()) return st;
  }
  return {};
}

bool is_finished(const ToolOutput& out) {
  platform::Result<std::string> stored = platform::read_whole(out.record_path);
  if (!stored.ok() || *stored != out.record) return false;
  std::string probe =
      out.kind == ToolOutput::Kind::Database ? out.final_path + ".pin" : out.final_path;
  return platform::entry_kind(probe) == platform::EntryKind::Regular;
}

platform::Status promote(const ToolOutput& out) {
  static_cast<void>(platform::remove_file(out.record_path));
  if (out.kind == ToolOutput::Kind::HitTable) {
    if (platform::Status st = platform::rename_file(out.temp_path, out.final_path); !st.ok()) {
      static_cast<void>(platform::remove_file(out.temp_path));
      return st;
    }
  } else {
    const std::string dir = platform::parent(out.temp_path);
    const std::string db_dir = platform::parent(out.final_path);
    platform::Result<std::vector<std::string>> files = platform::list_dir(dir);
    if (!files.ok()) return files.status();
    for (const std::string& name : *files) {
      std::string from = platform::join(dir, name);
      if (platform::Status st = platform::rename_file(from, platform::join(db_dir, name));
          !st.ok()) {
        discard(out, false);
        return st;
      }
    }
    static_cast<void>(platform::remove_dir(dir));
  }
  return platform::replace_file(out.record_path, out.record);
}

void discard(const ToolOutput& out, bool stale_too) {
  if (out.kind == ToolOutput::Kind::HitTable) {
    static_cast<void>(platform::remove_file(out.temp_path));
    if (stale_too) static_cast<void>(platform::remove_file(out.final_path));
  } else {
    platform::remove_flat_dir(platform::parent(out.temp_path));
  }
  if (stale_too) static_cast<void>(platform::remove_file(out.record_path));
}

}  // namespace panrbh
