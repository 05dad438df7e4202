#include "grouping/grouping.h"

#include <string>
#include <vector>

#include "core/console.h"
#include "core/layout.h"
#include "core/messages.h"
#include "core/protein_ids.h"
#include "core/run_plan.h"
#include "grouping/group_rows.h"
#include "grouping/pairing_scan.h"
#include "grouping/singletons.h"
#include "platform/fs.h"

namespace panrbh {

namespace {

// Puts a pairing file's final content in place. The old file stays intact on any failure.
void write_final_content(Console& console, const std::string& path, const std::string& content) {
  platform::Status st = platform::replace_file(path, content);
  if (st.ok()) return;
  if (st.operation() == "rename") {
    console.fail_raw(kTagRenamePairing + st.text());  // no line feed of its own
  } else {
    console.fail(kTagCreatePairingRewrite, st);
  }
}

}  // namespace

void grouping_stage(const RunPlan& plan, BufferedWriter& PGfile, Console& console) {
  const std::vector<std::string>& names = plan.PGfirstline;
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
      if (platform::Status st = scanner.scan(path, p, pairs, content); !st.ok()) {
        console.fail(kTagOpenFilter2, st);
        continue;
      }
      write_final_content(console, path, content);
    }
    rows.add_reference_strain(r, pairs);
  }
  pairs = {};
  content = {};

  std::vector<uint8_t> grouped(ids.size(), 0);
  rows.mark_grouped(grouped);
  rows.write(PGfile, ids, n);
  singleton_rows(plan, GroupedProteins(ids, std::move(grouped)), PGfile, console);
}

}  // namespace panrbh
