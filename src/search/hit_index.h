// MMseqs2's hits of the distinct sequences, kept on the disk: the text files convertalis wrote are
// read once, line by line, to check every hit against our proteins and to note where each query
// sequence's lines lie; the tables are later made slice by slice from those places (see
// strain_tables.h), so that no more than one slice of the hits is ever held in memory.
//
// A query's lines may lie anywhere in the files and in several runs of consecutive lines; the
// index holds one entry per run, which for MMseqs2 (that writes each query's hits together) is
// one per distinct sequence.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"
#include "platform/status.h"

namespace panrbh {

struct DistinctSequences;
struct ProteinSet;

// What the reading of the hits found wrong, and which sequences were found on themselves.
struct HitScan {
  size_t malformed = 0;              // lines that are no hit of the search on these proteins
  std::string first_malformed_file;  // the file of the first of them
  size_t first_malformed_line = 0;   // its line number in that file, from 1
  std::vector<uint8_t> hit_itself;   // per distinct sequence: its hit on itself was read
};

class HitIndex {
 public:
  HitIndex(const ProteinSet& set, const DistinctSequences& distinct);
  HitIndex(const HitIndex&) = delete;
  HitIndex& operator=(const HitIndex&) = delete;

  // Reads one file of convertalis output (kMmseqsColumns): checks each line as expand_hit
  // would, counts the malformed ones in scan and notes the self hits there, and indexes the
  // rest. The file stays open for lines(). Fails when it cannot be read.
  platform::Status add_file(const std::string& path, HitScan& scan);
  // Call once after the last add_file().
  void finish();

  // Per table (query strain a, subject strain b: a * strains + b), how many hits it holds at most
  // (before the e-value cut-off), for the lines read so far.
  const std::vector<uint64_t>& table_hits() const { return table_hits_; }

  // Hands each line (without its line end) of query sequence d's hits to on_line, in the order
  // of the files, its self hit included. buffer is the caller's, reused between calls.
  platform::Status lines(uint32_t d, std::string& buffer,
                         const std::function<void(std::string_view)>& on_line);

 private:
  struct Run {
    uint32_t sequence = 0;
    uint32_t file = 0;
    uint64_t offset = 0;
    uint64_t size = 0;
  };
  const ProteinSet& set_;
  const DistinctSequences& distinct_;
  std::vector<platform::InputFile> files_;
  std::vector<Run> runs_;        // after finish(): by sequence, then in file order
  std::vector<uint64_t> start_;  // sequence d: runs_[start_[d]] .. runs_[start_[d + 1] - 1]
  std::vector<uint64_t> table_hits_;
};

}  // namespace panrbh
