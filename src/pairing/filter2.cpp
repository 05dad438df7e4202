#include "pairing/filter2.h"

#include "core/console.h"
#include "core/fields.h"
#include "core/flat_index.h"
#include "core/layout.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/run_plan.h"
#include "core/writer.h"
#include "platform/fs.h"

namespace panrbh {

namespace {

// Fields 1 and 2 of a raw line; false when it holds no tab. Field 2 runs to the next tab or to
// the end of the piece, line end included.
bool first_two_fields(std::string_view line, std::string_view& field1, std::string_view& field2) {
  TabFields fields(line);
  return fields.next(field1) && fields.next(field2);
}

}  // namespace

PairingCounts filter2(const std::string& file1name1, const std::string& file1name2,
                      std::string_view nameblock1, std::string_view nameblock2, Console& console) {
  PairingCounts counts;
  // Forward pairs of the first file, each as query, tab, subject.
  FlatStringSet querymaps;
  std::string key;
  std::string_view field1, field2;
  BufferedWriter out(console, kTagError);
  bool created = false;
  platform::Status first = read_pieces(file1name1, [&](std::string_view piece) {
    if (!created) {
      // A pairing file that cannot be created: both best-hit files are still read.
      created = true;
      std::string out_path = platform::join(kFilter2Dir, pairing_file_name(nameblock1, nameblock2));
      if (platform::Status st = out.create(out_path); !st.ok()) {
        console.fail(kTagCreateFilter2, st);
      }
      out.append(nameblock1);
      out.append('\t');
      out.append_line(nameblock2);
    }
    if (!passes_raw_test(piece) || !first_two_fields(piece, field1, field2)) return;
    ++counts.best_hits;
    key.assign(field1);
    key.push_back('\t');
    key.append(field2);
    querymaps.insert(key, {});
  });
  if (!first.ok()) {
    console.fail(kTagOpenFilter1, first);
    return counts;
  }

  platform::Status second = read_pieces(file1name2, [&](std::string_view piece) {
    if (!passes_raw_test(piece) || !first_two_fields(piece, field1, field2)) return;
    ++counts.best_hits;
    key.assign(field2);
    key.push_back('\t');
    key.append(field1);
    if (querymaps.find(key) == nullptr) return;
    out.append_line(key);
    ++counts.pairs;
  });
  // Without the partner file the pairing file holds its header line alone.
  if (!second.ok()) console.fail(kTagOpenFilter1Second, second);
  return counts;
}

PairingCounts pairing_stage(const RunPlan& plan, Console& console) {
  const std::vector<std::string>& strains = plan.PGfirstline;
  PairingCounts total;
  for (size_t i = 0; i < strains.size(); ++i) {
    for (size_t j = i + 1; j < strains.size(); ++j) {
      PairingCounts counts =
          filter2(platform::join(kFilter1Dir, hit_table_name(strains[i], strains[j])),
                  platform::join(kFilter1Dir, hit_table_name(strains[j], strains[i])), strains[i],
                  strains[j], console);
      total.best_hits += counts.best_hits;
      total.pairs += counts.pairs;
    }
  }
  return total;
}

}  // namespace panrbh
