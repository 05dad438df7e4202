// blastp's lines of one re-check (a subject strain's borderline queries of every query strain),
// found again group by group (the queries of one query strain) where they lie in its hit table,
// so that the tables of one query strain at a time take them without all re-checks' lines being
// held at once. blastp lists its queries in the order it was given them, so each group's lines
// are one stretch of the table, and a re-check is held as one offset per group, however many
// queries it searched; a table in another order is held as one entry per stretch of one query's
// lines, with the same result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/status.h"
#include "search/mmseqs_hits.h"

namespace panrbh {

class RecheckLines {
 public:
  // Reads blastp's hit table at path, whose queries were asked, in that order, in groups: group g
  // holds asked[group_starts[g]] .. asked[group_starts[g + 1] - 1] (group_starts ascending, from
  // 0 to asked.size()). Each line goes to the query its first column names (the first one of
  // asked with that ID); fails when a line names none of them, or when the table cannot be read.
  platform::Status read(const std::string& path, const ProteinSet& set,
                        std::span<const uint32_t> asked, std::span<const size_t> group_starts);
  // The lines of group g, whose queries are queries, each line with its line feed, per query
  // (none for a query blastp found nothing for).
  platform::Result<QueryLines> lines(size_t group, std::span<const uint32_t> queries) const;

 private:
  struct Run {
    size_t position = 0;  // in asked
    uint64_t offset = 0;
    uint64_t size = 0;
  };
  // Reads the table again for a table whose queries' lines are not in the order asked.
  platform::Status read_runs(const std::unordered_map<std::string_view, size_t>& position);

  std::string path_;
  const ProteinSet* set_ = nullptr;
  bool in_order_ = true;
  // In order: group g's lines lie in bytes bounds_[g] .. bounds_[g + 1] - 1 of the table.
  std::vector<uint64_t> bounds_;
  // Otherwise: each stretch of one query's lines, by position, then in file order; and where
  // each group starts among those asked.
  std::vector<Run> runs_;
  std::vector<size_t> group_starts_;
};

}  // namespace panrbh
