// The closing summary a run writes on standard error.
#include <cstdio>

#include "core/layout.h"
#include "core/notes.h"
#include "core/notes_parts.h"

namespace panrbh::notes {

using parts::str;

namespace {

// Adds the indent and the line break, so finished rows can be joined without anything between
// them.
std::string line(std::string_view name, std::string_view value) {
  return "  " + str(name) + ": " + str(value) + "\n";
}

// part as a share of whole, in percent with two decimals.
std::string percent(size_t part, size_t whole) {
  char share[32];
  // Works in doubles, so 1 of 3 gives "33.33". whole has to be above zero for the result to be a
  // number.
  std::snprintf(share, sizeof share, "%.2f",
                100.0 * static_cast<double>(part) / static_cast<double>(whole));
  return share;
}

}  // namespace

std::string summary_heading() {
  return "panrbh summary\n";
}

// Returns bare text, not a row: it has the form summary_searches and summary_rechecks take as jobs
// and put behind their own names.
std::string summary_jobs(size_t needed, size_t run, size_t reused, size_t failed, size_t stopped) {
  std::string text = std::to_string(needed) + " needed, " + std::to_string(run) + " run, " +
                     std::to_string(reused) + " reused, " + std::to_string(failed) + " failed";
  // A count of zero is left out here, while the four counts before it are printed even when they
  // are zero.
  if (stopped > 0) text += ", " + std::to_string(stopped) + " stopped";
  return text;
}

std::string summary_strains(size_t strains) {
  return line("strains", std::to_string(strains));
}

std::string summary_proteins(size_t proteins) {
  return line("proteins", std::to_string(proteins));
}

std::string summary_searches(std::string_view jobs, bool mmseqs_steps) {
  return line("searches", mmseqs_steps ? "MMseqs2 steps " + str(jobs) : str(jobs));
}

// With 750 distinct sequences among 1000 proteins the row reads "750 of 1000 proteins (75.00 %),
// each searched once".
std::string summary_distinct_sequences(size_t distinct, size_t proteins) {
  return line("distinct sequences", std::to_string(distinct) + " of " + std::to_string(proteins) +
                                        " proteins (" + percent(distinct, proteins) +
                                        " %), each searched once");
}

std::string summary_rechecks(std::string_view jobs, size_t rechecked_queries,
                             size_t strain_queries) {
  std::string rechecks = str(jobs);
  // With no queries there is no share to work out, so percent is not called and the row holds the
  // job counts alone.
  if (strain_queries > 0) {
    rechecks += "; " + std::to_string(rechecked_queries) + " of " + std::to_string(strain_queries) +
                " queries against a strain (" + percent(rechecked_queries, strain_queries) + " %)";
  }
  return line("blastp re-checks", rechecks);
}

std::string summary_hit_tables(size_t needed, size_t written, size_t reused, size_t not_written) {
  std::string tables = std::to_string(needed) + " needed, " + std::to_string(written) +
                       " written, " + std::to_string(reused) + " reused";
  if (not_written > 0) tables += ", " + std::to_string(not_written) + " not written";
  return line("hit tables", tables);
}

std::string summary_best_hits(size_t best_hits) {
  return line("best hits kept", std::to_string(best_hits));
}

std::string summary_reciprocal_pairs(size_t pairs) {
  return line("reciprocal pairs", std::to_string(pairs));
}

std::string summary_pairs_missing(size_t missing, size_t pairs) {
  return line("strain pairs missing", std::to_string(missing) + " of " + std::to_string(pairs));
}

// Each entry pairs a strain count, as text, with the number of rows of that size. The order is
// taken as it comes, so the caller has to sort by size for the two ends to be the largest and the
// smallest.
std::string summary_rows(bool regrouped, const std::vector<std::pair<std::string, int64_t>>& rows) {
  // A table of hundreds of strains has rows of hundreds of sizes: the line names the largest
  // and the smallest few, and sums up those between them.
  constexpr size_t kNamedAtEachEnd = 5;
  // The cut starts at 13 sizes, since 12 is not above 2 * 5 + 2. At least three sizes are
  // therefore summed up, never a single one that could as well be named.
  const bool cut = rows.size() > 2 * kNamedAtEachEnd + 2;
  int64_t total = 0;
  int64_t between = 0;
  std::string parts;
  for (size_t i = 0; i < rows.size(); ++i) {
    const auto& [count, n] = rows[i];
    total += n;
    if (cut && i >= kNamedAtEachEnd && i < rows.size() - kNamedAtEachEnd) {
      between += n;
      // The middle sizes are only added up until the last of them, which goes on to write the sum.
      // With 13 sizes these are indexes 5 to 7, and index 7 writes "3 other sizes".
      if (i + 1 < rows.size() - kNamedAtEachEnd) continue;
      // The comma needs no test: in a cut list the first five sizes are already in parts.
      parts += ", " + std::to_string(rows.size() - 2 * kNamedAtEachEnd) +
               " other sizes: " + std::to_string(between);
      continue;
    }
    if (!parts.empty()) parts += ", ";
    parts += count + (count == "1" ? " strain: " : " strains: ") + std::to_string(n);
  }
  // total was summed before the cut, so it covers the unnamed sizes too. An empty table gives a
  // plain 0 without brackets.
  return line(regrouped ? "rows in the regrouped table" : "rows in " + str(kPGTableName),
              std::to_string(total) + (parts.empty() ? "" : " (" + parts + ")"));
}

std::string summary_core_groups(int64_t groups) {
  return line("core groups (all strains)", std::to_string(groups));
}

std::string summary_core_tree(std::string_view how) {
  return line("core tree", how);
}

std::string summary_time(double seconds) {
  char total[64];
  std::snprintf(total, sizeof total, "%.3f s", seconds);
  return line("time", total);
}

// Builds its row without line, as stage rows are indented deeper and set in columns.
std::string summary_stage_time(std::string_view stage, double seconds, double tools_cpu,
                               bool on_cluster, int cores) {
  char buf[160];
  // A string_view need not end in a NUL, which %s relies on, hence the copy.
  const std::string name(stage);
  // The name is padded to 13 characters and the time right-aligned in 9, so the times of the
  // stages stand below each other.
  std::snprintf(buf, sizeof buf, "    %-13s %9.3f s", name.c_str(), seconds);
  std::string text = buf;
  // Where tools ran, how busy they kept the machine.
  if (tools_cpu > 0 && on_cluster) {
    text += "  (tools ran as Slurm tasks)";
  } else if (tools_cpu > 0 && seconds > 0) {
    // 120 CPU seconds in a stage of 10 seconds on 16 cores give 100 * 120 / 160 = 75 %. The test
    // for seconds above zero keeps this division from being one by zero.
    std::snprintf(buf, sizeof buf, "  (tools %.1f CPU s: %.0f%% of %d cores)", tools_cpu,
                  100.0 * tools_cpu / (seconds * cores), cores);
    text += buf;
  }
  return text + "\n";
}

std::string summary_run(std::string_view ended, int exit_status) {
  return line("run", str(ended) + ", exit status " + std::to_string(exit_status));
}

}  // namespace panrbh::notes
