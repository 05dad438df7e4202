#include "grouping/grouping.h"

#include <string>
#include <vector>

#include "grouping/group_rows.h"
#include "grouping/pairing_scan.h"
#include "grouping/protein_ids.h"
#include "grouping/singletons.h"
#include "platform/fs.h"
#include "run/console.h"
#include "run/context.h"
#include "run/layout.h"

namespace panrbh {

namespace {

// Puts a pairing file's final content in place. The old file stays intact on any failure.
void write_final_content(Console& console, const std::string& path, const std::string& content) {
  std::string err = platform::replace_file(path, content);
  if (err.empty()) return;
  if (err.rfind("rename ", 0) == 0) {
    console.fail_raw("file rename Error:" + err);  // this message has no line feed of its own
  } else {
    console.fail("createtestErr: " + err);
  }
}

}  // namespace

void grouping_stage(RunContext& ctx) {
  const std::vector<std::string>& names = ctx.PGfirstline;
  const uint32_t n = static_cast<uint32_t>(names.size());

  IdTable ids;
  PairingScanner scanner(ids);
  GroupRows rows;
  std::vector<PairLine> pairs;
  std::string content;
  for (uint32_t r = 0; r < n; ++r) {
    pairs.clear();
    for (uint32_t p = r + 1; p < n; ++p) {
      std::string path = platform::join(kFilter2Dir, pairing_file_name(names[r], names[p]));
      if (int err = scanner.scan(path, p, pairs, content); err != 0) {
        ctx.console.fail("openfilter2Err: " + platform::describe("open", path, err));
        continue;
      }
      write_final_content(ctx.console, path, content);
    }
    rows.add_reference_strain(r, pairs);
  }
  pairs = {};
  content = {};

  std::vector<uint8_t> grouped(ids.size(), 0);
  rows.mark_grouped(grouped);
  for (uint32_t id = 0; id < ids.size(); ++id) {
    if (grouped[id] != 0) ctx.seqdeletemaps.emplace(ids.text(id));
  }

  rows.write(ctx.PGfile, ids, n, ctx.UID);
  singleton_rows(ctx);
}

}  // namespace panrbh
