/*
 * Fills in the row counts of a finished run and turns its figures into the closing text.
 * fill_table_counts has to run first: it sets the strain count, on which the pair total and the
 * core-group lookup rest, and counts the rows of the tables at their final paths. render_summary
 * then reads the struct without changing it, adding the figures of a stage when that stage's flag
 * is set.
 */
#include "run/summary.h"

#include <algorithm>

#include "core/notes.h"
#include "core/numbers.h"
#include "core/pg_table.h"
#include "core/run_plan.h"

namespace panrbh {

namespace {

std::string jobs_text(const ToolJobCounts& c) {
  return notes::summary_jobs(c.needed, c.run, c.reused, c.failed, c.stopped);
}

// Counts in descending numeric order of their strain count.
std::vector<std::pair<std::string, int64_t>> ordered_rows(
    const std::map<std::string, int64_t>& rows) {
  std::vector<std::pair<std::string, int64_t>> v(rows.begin(), rows.end());
  // The keys are numbers held as text, so the map's own order puts 10 before 9; comparing values
  // gives 10, 9, 2. Keys of equal value fall back to text order, which keeps the result fixed.
  std::sort(v.begin(), v.end(), [](const auto& a, const auto& b) {
    int64_t x = int64_or_zero(a.first), y = int64_or_zero(b.first);
    return x != y ? x > y : a.first < b.first;
  });
  return v;
}

}  // namespace

std::string render_summary(const RunSummary& s) {
  std::string out = notes::summary_heading();
  out += notes::summary_strains(s.strains);
  if (s.proteins_counted) out += notes::summary_proteins(s.proteins);
  if (s.searches_counted) {
    out += notes::summary_searches(jobs_text(s.searches), s.mmseqs);
    if (s.mmseqs) {
      if (s.mmseqs_proteins > 0) {
        out += notes::summary_distinct_sequences(s.distinct_sequences, s.mmseqs_proteins);
      }
      out += notes::summary_rechecks(jobs_text(s.rechecks), s.rechecked_queries, s.strain_queries);
      out += notes::summary_hit_tables(s.hit_tables.needed, s.hit_tables.run, s.hit_tables.reused,
                                       s.hit_tables.failed);
    }
  }
  if (s.pairs_counted) {
    out += notes::summary_best_hits(s.best_hits);
    out += notes::summary_reciprocal_pairs(s.reciprocal_pairs);
    if (s.pairs_missing > 0) {
      // The total counts each unordered pair of strains once: 5 strains give 5 * 4 / 2 = 10.
      out += notes::summary_pairs_missing(s.pairs_missing, s.strains * (s.strains - 1) / 2);
    }
  }
  if (s.tables_written) {
    out += notes::summary_rows(false, ordered_rows(s.table_rows));
    if (s.regrouped_written) out += notes::summary_rows(true, ordered_rows(s.regrouped_rows));
    // Rows that span every strain; with one strain that is every row, as in
    // summary_statistics.txt.
    auto core = s.table_rows.find(std::to_string(s.strains));
    // A missing key means that no row has that strain count, and gives 0.
    out +=
        notes::summary_core_groups(s.strains > 0 && core != s.table_rows.end() ? core->second : 0);
  }
  if (!s.core_tree.empty()) out += notes::summary_core_tree(s.core_tree);
  double total = 0;
  for (const RunSummary::StageTime& t : s.stage_seconds) total += t.wall;
  out += notes::summary_time(total);
  for (const RunSummary::StageTime& t : s.stage_seconds) {
    out += notes::summary_stage_time(t.name, t.wall, t.tools_cpu, s.tools_on_cluster, s.cores);
  }
  out += notes::summary_run(s.ended, s.exit_status);
  return out;
}

void fill_table_counts(RunSummary& summary, const RunPlan& plan) {
  summary.strains = plan.strain_count();
  // Without tables in place the row maps stay as they were, and render_summary skips them by the
  // same flag.
  if (!summary.tables_written) return;
  summary.table_rows = rows_per_count(plan.pg_table_path);
  if (summary.regrouped_written) summary.regrouped_rows = rows_per_count(plan.regrouped_table_path);
}

}  // namespace panrbh
