#include "grouping/singletons.h"

#include <string>
#include <string_view>
#include <vector>

#include "grouping/pg_table.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "run/console.h"
#include "run/context.h"
#include "run/layout.h"
#include "run/line_reader.h"

namespace panrbh {

namespace {
constexpr size_t kFlushBytes = size_t{1} << 20;
}

void deletepro2(RunContext& ctx, size_t index) {
  const std::string path = input_path(ctx.args.input, ctx.files[index]);
  platform::InputFile in;
  if (int err = in.open(path); err != 0) {
    ctx.console.fail("openseqfileErr: " + platform::describe("open", path, err));
    return;
  }
  std::vector<std::string_view> cells(ctx.PGfirstline.size(), "-");
  std::string block;
  std::string key;
  LineReader reader(in.fd());
  std::string_view piece;
  bool end = false;
  while (!end) {
    end = reader.next(piece);
    std::string_view line = seqTrim(piece);
    if (line.empty() || !is_header_line(line)) continue;
    std::string_view id = protein_id(line);
    key.assign(id);
    if (ctx.seqdeletemaps.contains(key)) continue;
    ++ctx.UID;
    cells[index] = id;
    appendPGrow(block, 1, ctx.UID, cells);
    if (block.size() >= kFlushBytes) {
      ctx.PGfile.write(block);
      block.clear();
    }
  }
  if (!block.empty()) ctx.PGfile.write(block);
}

void singleton_rows(RunContext& ctx) {
  ctx.UID = 0;
  for (size_t i = 0; i < ctx.files.size(); ++i) deletepro2(ctx, i);
}

}  // namespace panrbh
