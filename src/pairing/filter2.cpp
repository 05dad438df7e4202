#include "pairing/filter2.h"

#include "pairing/flat_index.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "run/buffered_output.h"
#include "run/console.h"
#include "run/context.h"
#include "run/layout.h"
#include "run/line_reader.h"

namespace panrbh {

namespace {

// Fields 1 and 2 of a raw line; false when it holds no tab. Field 2 runs to the next tab or to
// the end of the piece, line end included.
bool first_two_fields(std::string_view line, std::string_view& field1, std::string_view& field2) {
  size_t t1 = line.find('\t');
  if (t1 == std::string_view::npos) return false;
  size_t t2 = line.find('\t', t1 + 1);
  field1 = line.substr(0, t1);
  field2 = t2 == std::string_view::npos ? line.substr(t1 + 1) : line.substr(t1 + 1, t2 - t1 - 1);
  return true;
}

}  // namespace

PairingCounts filter2(const std::string& file1name1, const std::string& file1name2,
                      std::string_view nameblock1, std::string_view nameblock2, Console& console) {
  PairingCounts counts;
  platform::InputFile first;
  if (int err = first.open(file1name1); err != 0) {
    console.fail("openfilter1fileErr: " + platform::describe("open", file1name1, err));
    return counts;
  }
  std::string out_path = platform::join(kFilter2Dir, pairing_file_name(nameblock1, nameblock2));
  BufferedOutput out(console);
  // A pairing file that cannot be created: both best-hit files are still read.
  out.create(out_path, "createfilter2Err:");
  out.append(nameblock1);
  out.append("\t");
  out.append_line(nameblock2);

  // Forward pairs of the first file, each as query, tab, subject.
  FlatStringSet querymaps;
  std::string key;
  std::string_view piece;
  std::string_view field1, field2;
  {
    LineReader reader(first.fd());
    bool end = false;
    while (!end) {
      end = reader.next(piece);
      if (!passes_raw_test(piece) || !first_two_fields(piece, field1, field2)) continue;
      ++counts.best_hits;
      key.assign(field1);
      key.push_back('\t');
      key.append(field2);
      querymaps.insert(key, {});
    }
  }
  first.close();

  platform::InputFile second;
  if (int err = second.open(file1name2); err != 0) {
    console.fail("openfilter1file2Err: " + platform::describe("open", file1name2, err));
    return counts;  // the header line alone
  }
  LineReader reader(second.fd());
  bool end = false;
  while (!end) {
    end = reader.next(piece);
    if (!passes_raw_test(piece) || !first_two_fields(piece, field1, field2)) continue;
    ++counts.best_hits;
    key.assign(field2);
    key.push_back('\t');
    key.append(field1);
    if (querymaps.find(key) == nullptr) continue;
    out.append_line(key);
    ++counts.pairs;
  }
  return counts;
}

void pairing_stage(RunContext& ctx) {
  const std::vector<std::string>& strains = ctx.PGfirstline;
  ctx.summary.pairs_counted = true;
  for (size_t i = 0; i < strains.size(); ++i) {
    for (size_t j = i + 1; j < strains.size(); ++j) {
      PairingCounts counts =
          filter2(platform::join(kFilter1Dir, hit_table_name(strains[i], strains[j])),
                  platform::join(kFilter1Dir, hit_table_name(strains[j], strains[i])), strains[i],
                  strains[j], ctx.console);
      ctx.summary.best_hits += counts.best_hits;
      ctx.summary.reciprocal_pairs += counts.pairs;
    }
  }
}

}  // namespace panrbh
