#include "run/summary.h"

#include <algorithm>
#include <cstdio>

#include "core/numbers.h"
#include "core/pg_table.h"
#include "core/run_plan.h"

namespace panrbh {

namespace {

// "12 needed, 10 run, 2 reused, 1 failed" and the stopped ones, if any.
std::string jobs_text(const ToolJobCounts& c) {
  std::string text = std::to_string(c.needed) + " needed, " + std::to_string(c.run) + " run, " +
                     std::to_string(c.reused) + " reused, " + std::to_string(c.failed) + " failed";
  if (c.stopped > 0) text += ", " + std::to_string(c.stopped) + " stopped";
  return text;
}

// part as a share of whole, in percent with two decimals.
std::string percent(size_t part, size_t whole) {
  char share[32];
  std::snprintf(share, sizeof share, "%.2f",
                100.0 * static_cast<double>(part) / static_cast<double>(whole));
  return share;
}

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
    const std::string searches = jobs_text(s.searches);
    if (s.mmseqs) {
      line("searches", "MMseqs2 steps " + searches);
      if (s.mmseqs_proteins > 0) {
        line("distinct sequences", std::to_string(s.distinct_sequences) + " of " +
                                       std::to_string(s.mmseqs_proteins) + " proteins (" +
                                       percent(s.distinct_sequences, s.mmseqs_proteins) +
                                       " %), each searched once");
      }
      std::string rechecks = jobs_text(s.rechecks);
      if (s.strain_queries > 0) {
        rechecks += "; " + std::to_string(s.rechecked_queries) + " of " +
                    std::to_string(s.strain_queries) + " queries against a strain (" +
                    percent(s.rechecked_queries, s.strain_queries) + " %)";
      }
      line("blastp re-checks", rechecks);
      std::string tables = std::to_string(s.hit_tables.needed) + " needed, " +
                           std::to_string(s.hit_tables.run) + " written, " +
                           std::to_string(s.hit_tables.reused) + " reused";
      if (s.hit_tables.failed > 0) {
        tables += ", " + std::to_string(s.hit_tables.failed) + " not written";
      }
      line("hit tables", tables);
    } else {
      line("searches", searches);
    }
  }
  if (s.pairs_counted) {
    line("best hits kept", std::to_string(s.best_hits));
    line("reciprocal pairs", std::to_string(s.reciprocal_pairs));
    if (s.pairs_missing > 0) {
      line("strain pairs missing", std::to_string(s.pairs_missing) + " of " +
                                       std::to_string(s.strains * (s.strains - 1) / 2));
    }
  }
  if (s.tables_written) {
    line("rows in PG.tab.txt", rows_text(s.table_rows));
    if (s.regrouped_written) line("rows in the regrouped table", rows_text(s.regrouped_rows));
    // Rows that span every strain; with one strain that is every row, as in
    // summary_statistics.txt.
    auto core = s.table_rows.find(std::to_string(s.strains));
    line("core groups (all strains)",
         std::to_string(s.strains > 0 && core != s.table_rows.end() ? core->second : 0));
  }
  if (!s.core_tree.empty()) line("core tree", s.core_tree);
  std::string times;
  double total = 0;
  for (const RunSummary::StageTime& t : s.stage_seconds) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "    %-13s %9.3f s", t.name.c_str(), t.wall);
    times += buf;
    total += t.wall;
    // Where tools ran, how busy they kept the machine.
    if (t.tools_cpu > 0 && s.tools_on_cluster) {
      times += "  (tools ran as Slurm tasks)";
    } else if (t.tools_cpu > 0 && t.wall > 0) {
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

void fill_table_counts(RunSummary& summary, const RunPlan& plan) {
  summary.strains = plan.strain_count();
  if (!summary.tables_written) return;
  summary.table_rows = rows_per_count(plan.pg_table_path);
  if (summary.regrouped_written) summary.regrouped_rows = rows_per_count(plan.regrouped_table_path);
}

}  // namespace panrbh
