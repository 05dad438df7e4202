// The closing summary as text: which lines a run's figures give, in which order, and how the
// counts, shares and times are written.
#include "run/summary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/notes.h"

namespace panrbh {
namespace {

struct SummaryCase {
  std::string name;
  RunSummary summary;
  std::string text;
};

std::vector<SummaryCase> summary_cases() {
  std::vector<SummaryCase> cases;
  // A whole blastp run: the row counts in descending numeric order of their strain count (10
  // before 9), a stage whose tools ended in no measurable time without a share.
  RunSummary whole;
  whole.strains = 10;
  whole.proteins_counted = true;
  whole.proteins = 105;
  whole.searches_counted = true;
  whole.searches = {.needed = 6, .reused = 0, .run = 6, .failed = 0, .stopped = 0};
  whole.pairs_counted = true;
  whole.best_hits = 100;
  whole.reciprocal_pairs = 40;
  whole.tables_written = true;
  whole.regrouped_written = true;
  whole.table_rows = {{"1", 3}, {"10", 5}, {"9", 7}};
  whole.regrouped_rows = {{"9", 4}, {"1", 3}, {"10", 5}};
  whole.core_tree = notes::core_tree_made({.groups = 217,
                                           .aligned = 210,
                                           .reused = 5,
                                           .failed = 2,
                                           .tree = true,
                                           .tree_reused = true,
                                           .strains = 10,
                                           .columns = 75195});
  whole.stage_seconds = {
      {"input check", 0.25, 0, 0.25}, {"databases", 0, 2, 0}, {"search", 2.5, 4, 0.5}};
  whole.cores = 4;
  whole.ended = notes::ended_complete(false);
  cases.push_back({"whole_run", whole,
                   "panrbh summary\n"
                   "  strains: 10\n"
                   "  proteins: 105\n"
                   "  searches: 6 needed, 6 run, 0 reused, 0 failed\n"
                   "  best hits kept: 100\n"
                   "  reciprocal pairs: 40\n"
                   "  rows in PG.tab.txt: 15 (10 strains: 5, 9 strains: 7, 1 strain: 3)\n"
                   "  rows in the regrouped table: 12 (10 strains: 5, 9 strains: 4, 1 strain: 3)\n"
                   "  core groups (all strains): 5\n"
                   "  core tree: 217 core groups, 210 aligned, 5 reused, 2 failed; tree of 10 "
                   "strains from 75195 columns (reused)\n"
                   "  time: 2.750 s\n"
                   "    input check       0.250 s\n"
                   "    databases         0.000 s\n"
                   "    search            2.500 s  (tools 4.0 CPU s: 40% of 4 cores)\n"
                   "  run: complete, exit status 0\n"});

  // An MMseqs2 run on a cluster, interrupted after the pairing: its steps, the shares of
  // distinct sequences and re-checked queries, the hit tables and the missing strain pairs.
  RunSummary mmseqs;
  mmseqs.strains = 4;
  mmseqs.proteins_counted = true;
  mmseqs.proteins = 2000;
  mmseqs.searches_counted = true;
  mmseqs.mmseqs = true;
  mmseqs.searches = {.needed = 8, .reused = 0, .run = 6, .failed = 1, .stopped = 1};
  mmseqs.rechecks = {.needed = 4, .reused = 0, .run = 4, .failed = 0, .stopped = 0};
  mmseqs.rechecked_queries = 492;
  mmseqs.strain_queries = 5952;
  mmseqs.distinct_sequences = 1990;
  mmseqs.mmseqs_proteins = 2000;
  mmseqs.hit_tables = {.needed = 12, .reused = 1, .run = 10, .failed = 1, .stopped = 0};
  mmseqs.pairs_counted = true;
  mmseqs.best_hits = 3795;
  mmseqs.reciprocal_pairs = 1882;
  mmseqs.pairs_missing = 2;
  mmseqs.core_tree = notes::core_tree_made({.groups = 217, .aligned = 100, .stopped = 3});
  mmseqs.stage_seconds = {{"search", 10, 1.5, 0.5}, {"length table", 0.5, 0, 0.5}};
  mmseqs.tools_on_cluster = true;
  mmseqs.ended = notes::ended_interrupted("SIGINT");
  mmseqs.exit_status = 130;
  cases.push_back(
      {"mmseqs_on_a_cluster", mmseqs,
       "panrbh summary\n"
       "  strains: 4\n"
       "  proteins: 2000\n"
       "  searches: MMseqs2 steps 8 needed, 6 run, 0 reused, 1 failed, 1 stopped\n"
       "  distinct sequences: 1990 of 2000 proteins (99.50 %), each searched once\n"
       "  blastp re-checks: 4 needed, 4 run, 0 reused, 0 failed; 492 of 5952 queries against a "
       "strain (8.27 %)\n"
       "  hit tables: 12 needed, 10 written, 1 reused, 1 not written\n"
       "  best hits kept: 3795\n"
       "  reciprocal pairs: 1882\n"
       "  strain pairs missing: 2 of 6\n"
       "  core tree: 217 core groups, 100 aligned, 0 reused, 0 failed, 3 stopped; no tree\n"
       "  time: 10.500 s\n"
       "    search           10.000 s  (tools ran as Slurm tasks)\n"
       "    length table      0.500 s\n"
       "  run: interrupted by SIGINT, exit status 130\n"});

  // A run that stopped before its first stage: the strains, the time and the end.
  RunSummary early;
  early.strains = 2;
  early.core_tree = notes::core_tree_none(notes::too_few_strains_for_tree());
  early.stage_seconds = {{"input check", 0.5, 0, 0.5}};
  early.ended = notes::ended_table_not_created();
  early.exit_status = 1;
  cases.push_back({"stopped_at_once", early,
                   "panrbh summary\n"
                   "  strains: 2\n"
                   "  core tree: none (fewer than three strains)\n"
                   "  time: 0.500 s\n"
                   "    input check       0.500 s\n"
                   "  run: stopped: the table could not be created, exit status 1\n"});
  // A table of many strains: rows of 14 sizes, of which the five largest and the five smallest
  // are named and the four between summed up.
  RunSummary many;
  many.strains = 14;
  many.tables_written = true;
  for (int64_t size = 1; size <= 14; ++size) many.table_rows[std::to_string(size)] = size * 10;
  many.ended = notes::ended_complete(false);
  cases.push_back({"many_sizes", many,
                   "panrbh summary\n"
                   "  strains: 14\n"
                   "  rows in PG.tab.txt: 1050 (14 strains: 140, 13 strains: 130, 12 strains: 120, "
                   "11 strains: 110, 10 strains: 100, 4 other sizes: 300, 5 strains: 50, "
                   "4 strains: 40, 3 strains: 30, 2 strains: 20, 1 strain: 10)\n"
                   "  core groups (all strains): 140\n"
                   "  time: 0.000 s\n"
                   "  run: complete, exit status 0\n"});
  return cases;
}

TEST(SummaryText, EachFigureHasItsLineInItsPlace) {
  for (const SummaryCase& c : summary_cases()) {
    EXPECT_EQ(render_summary(c.summary), c.text) << c.name;
  }
}

}  // namespace
}  // namespace panrbh
