/*
 * Takes the reference strains in ascending order and, for each, its partner strains in ascending
 * order. Each scan yields two things: the final text, put back before the next partner is read,
 * and pair lines, which gather in pairs until the strain's last partner and then go to rows. The
 * scanner, the rows and the singleton check share one IdTable, so an id means the same protein in
 * all of them. The table itself is written only after the last strain.
 */
#include "grouping/grouping.h"

#include <memory>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/finished_outputs.h"
#include "core/layout.h"
#include "core/messages.h"
#include "core/pair_store.h"
#include "core/protein_ids.h"
#include "core/run_plan.h"
#include "core/step_counter.h"
#include "core/writer.h"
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

void grouping_stage(const RunPlan& plan, BufferedWriter& PGfile, Console& console,
                    StepCounter* steps, PairStore* store, size_t read_block) {
  const bool packed = store != nullptr && store->layout() == Layout::Packed;
  const std::vector<std::string>& names = plan.PGfirstline;
  const uint32_t n = static_cast<uint32_t>(names.size());
  // Each unordered pair of strains has one file: 4 strains give 4 * 3 / 2 = 6. The size_t factor
  // keeps the product from wrapping at 32 bits.
  if (steps != nullptr && n > 1) steps->add(size_t{n} * (n - 1) / 2);

  IdTable ids;
  PairingScanner scanner(ids);
  GroupRows rows(platform::join(kStateDir, kGroupingScratch), read_block);
  // A failure to spill the rows leaves the table incomplete: it is reported, and the pairing
  // files are still given their final content.
  if (n > 1) {
    if (platform::Status st = rows.start(); !st.ok()) PGfile.fail(st);
  }
  std::vector<PairLine> pairs;
  std::string content;
  for (uint32_t r = 0; r < n; ++r) {
    pairs.clear();
    std::unique_ptr<PairRow> row = packed ? store->row(PairKind::Pairing, r) : nullptr;
    for (uint32_t p = r + 1; p < n; ++p) {
      if (packed) {
        platform::Status st = scanner.scan(
            [&](const PairingScanner::OnPiece& on) {
              return store->read(PairKind::Pairing, r, p, on);
            },
            p, pairs, content);
        if (!st.ok()) {
          console.fail(kTagOpenFilter2, st);
        } else if (platform::Status put = row->put(p, content); !put.ok()) {
          console.fail(kTagCreatePairingRewrite, put);
        }
        if (steps != nullptr) steps->done();
        continue;
      }
      std::string path = platform::join(kFilter2Dir, pairing_file_name(names[r], names[p]));
      platform::Status st = scanner.scan(path, p, pairs, content);
      // The scan empties content before it reads, so writing after a failed scan would replace the
      // file with nothing.
      if (st.ok()) {
        write_final_content(console, path, content);
      } else {
        console.fail(kTagOpenFilter2, st);
      }
      if (steps != nullptr) steps->done();
    }
    if (row) {
      if (platform::Status st = row->finish(); !st.ok()) {
        console.fail(kTagCreatePairingRewrite, st);
      }
    }
    // ids.size() is taken after the strain's last scan, so it lies above every id in pairs.
    if (platform::Status st = rows.add_reference_strain(r, pairs, ids.size()); !st.ok())
      PGfile.fail(st);
  }
  pairs = {};
  content = {};

  if (platform::Status st = rows.write(PGfile, ids, n); !st.ok()) {
    PGfile.fail(st);
    return;
  }
  std::vector<uint8_t> grouped = rows.take_grouped();
  // contains() indexes the flags with whatever id the table finds, so they must reach ids.size();
  // the added zeros mean not grouped.
  grouped.resize(ids.size(), 0);
  singleton_rows(plan, GroupedProteins(ids, std::move(grouped)), PGfile, console);
}

}  // namespace panrbh
