#include "run/summary.h"

#include <algorithm>
#include <cstdio>

#include "platform/file.h"
#include "platform/fs.h"
#include "run/context.h"
#include "run/layout.h"
#include "run/line_reader.h"
#include "run/numbers.h"

namespace panrbh {

std::map<std::string, int64_t> rows_per_count(const std::string& path) {
  std::map<std::string, int64_t> rows;
  platform::InputFile in;
  if (in.open(path) != 0) return rows;
  LineReader reader(in.fd());
  std::string piece;
  bool first = true;
  bool end = false;
  while (!end) {
    end = reader.next(piece);
    std::string_view line = seqTrim(piece);
    if (line.empty()) continue;
    if (first) {
      first = false;
      continue;
    }
    std::string_view label = line.substr(0, line.find('\t'));
    ++rows[std::string(label.substr(0, label.find("CG")))];
  }
  return rows;
}

size_t count_lines(const std::string& path) {
  platform::InputFile in;
  if (in.open(path) != 0) return 0;
  LineReader reader(in.fd());
  std::string piece;
  size_t lines = 0;
  bool end = false;
  while (!end) {
    end = reader.next(piece);
    if (passes_trimmed_test(piece)) ++lines;
  }
  return lines;
}

namespace {

// Counts in descending numeric order of their strain count.
std::string rows_text(const std::map<std::string, int64_t>& rows) {
  std::vector<std::pair<std::string, int64_t>> v(rows.begin(), rows.end());
  std::sort(v.begin(), v.end(), [](const auto& a, const auto& b) {
    int64_t x = int64_or_zero(a.first), y = int64_or_zero(b.first);
    return x != y ? x > y : a.first < b.first;
  });
  int64_t total = 0;
  std::string parts;
  for (const auto& [count, n] : v) {
    total += n;
    if (!parts.empty()) parts += ", ";
    parts += count + (count == "1" ? " strain: " : " strains: ") + std::to_string(n);
  }
  return std::to_string(total) + (parts.empty() ? "" : " (" + parts + ")");
}

}  // namespace

std::string render_summary(const RunSummary& s) {
  std::string out = "panrbh summary\n";
  auto line = [&out](const std::string& name, const std::string& value) {
    out += "  " + name + ": " + value + "\n";
  };
  line("strains", std::to_string(s.strains));
  if (s.proteins_counted) line("proteins", std::to_string(s.proteins));
  if (s.searches_counted) {
    std::string searches = std::to_string(s.searches) + " needed, " +
                           std::to_string(s.searches_run.load()) + " run, " +
                           std::to_string(s.searches_reused) + " reused, " +
                           std::to_string(s.searches_failed.load()) + " failed";
    if (s.searches_stopped.load() > 0) {
      searches += ", " + std::to_string(s.searches_stopped.load()) + " stopped";
    }
    line("searches", searches);
  }
  if (s.pairs_counted) {
    line("best hits kept", std::to_string(s.best_hits));
    line("reciprocal pairs", std::to_string(s.reciprocal_pairs));
  }
  if (s.tables_written) {
    line("rows in PG.tab.txt", rows_text(s.table_rows));
    line("rows in the regrouped table", rows_text(s.regrouped_rows));
    auto core = s.table_rows.find(std::to_string(s.strains));
    line("core groups (all strains)",
         std::to_string(s.strains > 1 && core != s.table_rows.end() ? core->second : 0));
  }
  std::string times;
  double total = 0;
  for (const RunSummary::StageTime& t : s.stage_seconds) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "    %-13s %9.3f s", t.name.c_str(), t.wall);
    times += buf;
    total += t.wall;
    // Where tools ran, how busy they kept the machine.
    if (t.tools_cpu > 0 && t.wall > 0) {
      std::snprintf(buf, sizeof buf, "  (tools %.1f CPU s: %.0f%% of %d cores)", t.tools_cpu,
                    100.0 * t.tools_cpu / (t.wall * s.cores), s.cores);
      times += buf;
    }
    times += "\n";
  }
  char total_buf[64];
  std::snprintf(total_buf, sizeof total_buf, "%.3f s", total);
  line("time", total_buf);
  out += times;
  line("run", s.ended + ", exit status " + std::to_string(s.exit_status));
  return out;
}

}  // namespace panrbh

namespace panrbh {

void fill_table_counts(RunContext& ctx) {
  ctx.summary.strains = ctx.files.size();
  if (!ctx.summary.tables_written) return;
  ctx.summary.table_rows = rows_per_count(kPGTablePath);
  ctx.summary.regrouped_rows =
      rows_per_count(regrouped_table_path(ctx.args.identity_text, ctx.args.coverage_text));
}

}  // namespace panrbh
