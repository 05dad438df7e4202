/*
 * Formats the table's labels and header and writes text through a file object that remembers
 * failure. Once a write fails, later writes return at once until create() resets the flag.
 */
#include "grouping/pg_table.h"

#include <cstdio>

#include "platform/fs.h"
#include "run/console.h"

namespace panrbh {

int TableFile::create(const std::string& path, Console* console) {
  path_ = path;
  console_ = console;
  write_failed_ = false;
  return file_.create(path);
}

void TableFile::write(std::string_view text) {
  if (write_failed_) return;
  int err = file_.write(text);
  if (err != 0) {
    write_failed_ = true;
    if (console_ != nullptr) {
      console_->fail("writeTableErr: " + platform::describe("write", path_, err));
    }
  }
}

void TableFile::close() {
  if (!file_.is_open()) return;
  int err = file_.close();
  // Closing can fail too, but after a failed write it is not reported again.
  if (err != 0 && !write_failed_) {
    write_failed_ = true;
    if (console_ != nullptr) {
      console_->fail("writeTableErr: " + platform::describe("close", path_, err));
    }
  }
}

std::string group_label(int64_t count, int64_t number) {
  // Two 64-bit numbers take at most 20 characters each, so with CG and the terminator 43 bytes are
  // enough.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%lldCG%04lld", static_cast<long long>(count),
                static_cast<long long>(number));
  return buf;
}

void writePGheader(TableFile& file, const std::vector<std::string>& strain_names) {
  std::string line = "UID\t";
  for (const std::string& name : strain_names) {
    line += name;
    line.push_back('\t');
  }
  line.push_back('\n');
  file.write(line);
}

}  // namespace panrbh
