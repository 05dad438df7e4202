#include "pairing/lengths.h"

#include <string_view>

#include "platform/file.h"
#include "platform/fs.h"
#include "run/console.h"
#include "run/context.h"
#include "run/layout.h"
#include "run/line_reader.h"

namespace panrbh {

void count_lengths(int fd, std::unordered_map<std::string, int64_t>& lenmaps) {
  LineReader reader(fd);
  std::string_view piece;
  std::string seqname;  // the current ID, empty until the file's first header line
  // Residues of the current ID are summed here and credited to the table once, when the ID
  // changes or the file ends: one lookup per protein instead of one per sequence line. An ID
  // that never had a sequence line gets no entry.
  int64_t pending = 0;
  bool has_pending = false;
  auto credit = [&] {
    if (has_pending) lenmaps[seqname] += pending;
    pending = 0;
    has_pending = false;
  };

  bool end = false;
  while (!end) {
    end = reader.next(piece);
    std::string_view line = seqTrim(piece);
    if (is_header_line(line)) {
      credit();
      seqname.assign(protein_id(line));
    } else if (!line.empty()) {
      pending += static_cast<int64_t>(line.size());
      has_pending = true;
    }
  }
  credit();
}

bool length_stage(RunContext& ctx) {
  ctx.lenmaps.clear();
  for (const std::string& entry : ctx.files) {
    std::string faaname = input_path(ctx.args.input, entry);
    platform::InputFile file;
    if (int err = file.open(faaname); err != 0) {
      ctx.console.fail("openfastafileErr: " + platform::describe("open", faaname, err));
      return false;
    }
    count_lengths(file.fd(), ctx.lenmaps);
  }
  return true;
}

}  // namespace panrbh
