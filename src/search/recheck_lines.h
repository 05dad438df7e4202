// blastp's lines of one re-check (a subject strain's borderline queries of every query strain),
// found again query by query where they lie in its hit table, so that the tables of one query
// strain at a time take them without all re-checks' lines being held at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/status.h"
#include "search/mmseqs_hits.h"

namespace panrbh {

class RecheckLines {
 public:
  // Reads blastp's hit table at path, whose queries were asked, in that order. Each line goes to
  // the query its first column names (the first one of asked with that ID); fails when a line
  // names none of them, or when the table cannot be read.
  platform::Status read(const std::string& path, const ProteinSet& set,
                        std::span<const uint32_t> asked);
  // The lines of asked[from] .. asked[from + queries.size() - 1], which are queries, each line
  // with its line feed, per query (none for a query blastp found nothing for).
  platform::Result<QueryLines> lines(std::span<const uint32_t> queries, size_t from) const;

 private:
  struct Run {
    size_t position = 0;  // in asked
    uint64_t offset = 0;
    uint64_t size = 0;
  };
  std::string path_;
  std::vector<Run> runs_;  // by position, then in file order
};

}  // namespace panrbh
