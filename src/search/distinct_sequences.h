// Strains of one species share most of their proteins letter for letter, so MMseqs2 searches
// each distinct sequence once (the same residues, case aside) and every hit between two
// sequences is handed on as the hits of every protein carrying the one against every protein
// carrying the other: identical proteins align alike, so these are the hits a search of all
// proteins gives.
//
// The prefilter takes each sequence's first protein as a query and, as a subject, its second
// protein where it has several (its first where it has one): a query then meets its own
// sequence as another protein, as a protein meets its copies in a search of all proteins, and
// the alignment of the two is the one its copies get. Its hit on itself, which MMseqs2 gives
// every protein whatever its e-value, is added to what the prefilter lets through.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "search/mmseqs_hits.h"

namespace panrbh {

struct DistinctSequences {
  static constexpr uint32_t kNone = UINT32_MAX;
  std::vector<uint32_t> of;       // per protein: its sequence; kNone for an empty one
  std::vector<uint32_t> start;    // sequence d: members[start[d]] .. members[start[d + 1] - 1]
  std::vector<uint32_t> members;  // the proteins of each sequence in turn, in run order
  // Per sequence: MMseqs2's key (createdb --shuffle 0: a protein's place in all.fasta) of the
  // protein that stands for it as a query, and of the one that stands for it as a subject.
  std::vector<uint32_t> query_key;
  std::vector<uint32_t> subject_key;

  size_t count() const { return start.empty() ? 0 : start.size() - 1; }
  // The proteins carrying sequence d, in run order.
  std::span<const uint32_t> proteins(uint32_t d) const {
    return std::span<const uint32_t>(members).subspan(start[d], start[d + 1] - start[d]);
  }
  // The protein that stands for sequence d as a query.
  uint32_t first(uint32_t d) const { return members[start[d]]; }
  // The protein that stands for sequence d as a subject: its second, if it has several.
  uint32_t subject(uint32_t d) const {
    return members[start[d + 1] - start[d] > 1 ? start[d] + 1 : start[d]];
  }
  // Proteins with a sequence.
  size_t proteins_searched() const { return members.size(); }
};

// The distinct sequences of the proteins, numbered in the order their first protein comes: the
// set's spellings, those that differ in case alone taken together.
DistinctSequences distinct_sequences(const ProteinSet& set);

// MMseqs2's keys (createdb --shuffle 0: a protein's place in all.fasta), one a line: of each
// sequence's query protein, and of its subject protein.
std::string query_keys(const DistinctSequences& distinct);
std::string subject_keys(const DistinctSequences& distinct);
// The prefilter's entries of each query protein on itself ("key<TAB>key<TAB>score<TAB>diagonal").
std::string self_entries(const DistinctSequences& distinct);
// The same for the sequences begin .. end - 1 alone: one chunk of the queries.
std::string query_keys(const DistinctSequences& distinct, uint32_t begin, uint32_t end);
std::string self_entries(const DistinctSequences& distinct, uint32_t begin, uint32_t end);

// Reads one line of the search of distinct sequences into hit and checks it: Malformed, not a hit
// line, or one whose query or subject does not stand for a sequence; SelfHit, a query protein's
// hit on itself (self: its sequence), which stands for no other pair; Kept otherwise.
HitOutcome check_hit(std::string_view line, const ProteinSet& set,
                     const DistinctSequences& distinct, ParsedHit& hit, uint32_t& self);

// The hits of every protein carrying the query sequence of hit (checked by check_hit, Kept)
// against every other protein carrying its subject sequence, for each table (query strain a,
// subject strain b) that is wanted, with the e-value, columns and order a search of all proteins
// gives them; hits within a strain and hits over max_evalue are left out, as convert_hit does.
// Without with_lines, the hits' lines stay empty (pair_hit).
struct WantedTables {
  std::vector<uint8_t> tables;  // per a * strains + b; empty: every table
  std::vector<uint8_t> rows;    // per a: some table of a's is wanted
};
void expand_checked_hit(const ParsedHit& hit, const ProteinSet& set,
                        const DistinctSequences& distinct, double max_evalue,
                        const WantedTables& wanted, HitTables& tables, bool with_lines = true);

// Reads one line of the search of distinct sequences and adds to tables the hit of every protein
// carrying its query sequence against every other protein carrying its subject sequence, with
// the e-value, columns and order a search of all proteins gives them (hits within a strain and
// hits over max_evalue left out, as convert_hit does). Malformed: not a hit line, or one whose
// query or subject does not stand for a sequence; SelfHit: a query protein's hit on itself (its
// sequence in self), which stands for no other pair; Kept otherwise.
HitOutcome expand_hit(std::string_view line, const ProteinSet& set,
                      const DistinctSequences& distinct, double max_evalue, HitTables& tables,
                      uint32_t& self);

}  // namespace panrbh
