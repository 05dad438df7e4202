// MMseqs2 hits as blastp's hit tables. MMseqs2 searches one FASTA of every strain's proteins
// against itself; its hits are turned into the 12 tab-separated columns blastp writes (query ID,
// subject ID, percent identity, alignment length, mismatches, gap openings, query start and end,
// subject start and end, e-value, bit score) and split into one table per ordered strain pair,
// each query's hits best first, so that the stages after the search read them as they read
// blastp's.
//
// MMseqs2 never sees our protein IDs: it shortens headers such as gi|1|ref|NP_1.1| to NP_1.1 and
// sp|P1|X_Y to P1, and stores a tab as a blank. Its FASTA names each protein by its number N
// (from 1, strain after strain, in file order), and the tables take the IDs from our own list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "search/protein_set.h"

namespace panrbh {

// The e-value cut-off to give MMseqs2. Its e-values are for a database of every strain, blastp's
// for the subject strain's alone; both grow with the database's residues, so the search must let
// through every hit that can reach per_strain in the smallest strain.
double search_evalue(const ProteinSet& set, double per_strain);

// The columns of the hit lines that MMseqs2's convertalis writes for convert_hit.
inline constexpr const char* kMmseqsColumns =
    "query,target,evalue,raw,bits,qstart,qend,tstart,tend,cigar";

// What an alignment's CIGAR string (M: an aligned pair, I: a query residue against a gap, D: a
// subject residue against a gap) says, counted over our own sequences, case ignored (MMseqs2's
// own counts are wrong in about one alignment in twenty).
struct AlignmentCounts {
  int64_t identities = 0;
  int64_t length = 0;  // columns, gaps included
  int64_t mismatches = 0;
  int64_t gap_openings = 0;  // runs of I or D
  int64_t gap_columns = 0;
};
// Nothing when the CIGAR string is malformed or does not fit the sequences and the alignment's
// ends (starts and ends 1-based, both included).
std::optional<AlignmentCounts> count_columns(std::string_view cigar, std::string_view query,
                                             std::string_view subject, int64_t qstart, int64_t qend,
                                             int64_t tstart, int64_t tend);

// An e-value and a bit score as blastp writes them in its tabular output.
std::string blast_evalue_text(double evalue);
std::string blast_bits_text(double bits);

struct ConvertedHit {
  uint32_t query = 0;           // protein of the ProteinSet
  uint32_t subject_strain = 0;  //
  uint32_t subject_ordinal = 0;
  double evalue = 0;  // for the subject strain's database alone
  int64_t score = 0;  // raw score
  double identity = 0;
  int64_t length = 0;
  int64_t gap_columns = 0;
  std::string line;  // the 12 columns, without a line feed
};

enum class HitOutcome {
  Kept,
  SelfHit,     // query and subject are one protein (out.query names it)
  SameStrain,  // query and subject are other proteins of one strain
  OverCutoff,  // the e-value for the subject strain is above max_evalue
  Malformed,   // not a hit line of kMmseqsColumns, or it does not fit our proteins
};

// One line of convertalis output, read and checked against our proteins.
struct ParsedHit {
  uint32_t query = 0;  // proteins of the ProteinSet
  uint32_t subject = 0;
  double evalue = 0;  // MMseqs2's, for the database it searched
  int64_t raw = 0;
  double bits = 0;
  int64_t qstart = 0, qend = 0, tstart = 0, tend = 0;
  AlignmentCounts counts;
};

// Nothing when the line (without its line feed) is not a hit line of kMmseqsColumns or does not
// fit our proteins.
std::optional<ParsedHit> parse_hit(std::string_view line, const ProteinSet& set);

// The hit of protein query against protein subject, which carry the parsed hit's query and
// subject sequences (case aside): identical proteins align alike, so one alignment serves every
// such pair. Never Malformed. Without with_line, out.line stays empty: for a reader of the
// figures alone.
HitOutcome pair_hit(const ParsedHit& hit, uint32_t query, uint32_t subject, const ProteinSet& set,
                    double max_evalue, ConvertedHit& out, bool with_line = true);

// Converts one line of convertalis output (without its line feed) into out.
HitOutcome convert_hit(std::string_view line, const ProteinSet& set, double max_evalue,
                       ConvertedHit& out);

// The converted hits of one search, in the order of the hit tables: by query strain, subject
// strain, query (in file order), then best first: lowest e-value, highest score, and for equal
// ones the later protein of the subject file first, as blastp lists identical subjects.
class HitTables {
 public:
  explicit HitTables(size_t strains) : strains_(strains) {}
  void add(ConvertedHit hit) { hits_.push_back(std::move(hit)); }
  // Room for this many hits, where their number is known beforehand.
  void reserve(size_t hits) { hits_.reserve(hits); }
  // Sorts the hits; call once after the last add().
  void finish(const ProteinSet& set);
  // The hits of strain a's proteins against strain b.
  std::span<const ConvertedHit> table(size_t a, size_t b) const;

 private:
  size_t strains_;
  std::vector<ConvertedHit> hits_;
  // Per table that has hits, ascending: its number (a * strains + b) and its first hit.
  std::vector<std::pair<size_t, size_t>> starts_;
};

// Where the re-check looks: a query whose first hit lies this close to a threshold (in percent
// points), or passes with this many gap columns, is searched again with blastp.
struct RecheckMargins {
  double identity = 2;
  double coverage = 5;
  int64_t gap_columns = 30;
};

// Whether a query's first hit against a strain could fall on the other side of a threshold with
// blastp's alignment: it lies within the margins of one threshold and not below the margin of
// the other, or it passes with many gap columns (blastp's extension stops at long indels that a
// full alignment bridges). residues: the query's length; thresholds in percent.
bool near_thresholds(const ConvertedHit& first, int64_t residues, double identity, double coverage,
                     const RecheckMargins& margins);

// The queries of a table whose first hit is near the thresholds, in table order.
std::vector<uint32_t> borderline_queries(std::span<const ConvertedHit> table, const ProteinSet& set,
                                         double identity, double coverage,
                                         const RecheckMargins& margins);

// The FASTA of the given queries for blastp: ">ID" and the sequence.
std::string queries_fasta(const ProteinSet& set, const std::vector<uint32_t>& queries);

// blastp's lines of a re-check, each with its line feed, per query (index into the proteins).
using QueryLines = std::unordered_map<uint32_t, std::string>;
// Every line of blastp's hit table goes to the query its first column names, which must be one
// of asked; nothing when a line names another.
std::optional<QueryLines> lines_by_query(std::string_view blastp_table, const ProteinSet& set,
                                         const std::vector<uint32_t>& asked);

// The hit table text: the converted lines, except that every query of rechecked (ascending)
// takes blastp's lines instead (none when blastp found nothing for it).
std::string table_text(std::span<const ConvertedHit> table, std::span<const uint32_t> rechecked,
                       const QueryLines& blastp);

}  // namespace panrbh
