#include "core/pg_table.h"

#include <cstdio>

namespace panrbh {

std::string group_label(int64_t count, int64_t number) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%lldCG%04lld", static_cast<long long>(count),
                static_cast<long long>(number));
  return buf;
}

void writePGheader(BufferedWriter& file, const std::vector<std::string>& strain_names) {
  file.append("UID\t");
  for (const std::string& name : strain_names) {
    file.append(name);
    file.append('\t');
  }
  file.append_line({});
  file.flush();
}

}  // namespace panrbh
