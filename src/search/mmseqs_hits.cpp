/*
 * Turns MMseqs2 hit lines into hits shaped like blastp's tables, one table per pair of strains.
 * parse_hit checks a line and recounts its columns from the residues; pair_hit then scales the
 * e-value to the subject's strain and fills in one protein pair. HitTables::finish sorts the
 * collected hits, and only then can table() cut out a pair's rows. From such a table
 * borderline_queries picks the queries to run again with blastp, queries_fasta writes them out,
 * lines_by_query splits the answer and table_text merges it in.
 */
#include "search/mmseqs_hits.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <numeric>
#include <unordered_map>

#include "core/fields.h"
#include "core/layout.h"
#include "core/line_reader.h"
#include "core/numbers.h"

namespace panrbh {

// pair_hit multiplies each e-value by the subject strain's share of all residues, so the cut-off
// of the joint search must be loose enough for the strain with the smallest share. With 1e-5 per
// strain, 3000 residues in all and 1000 in the smallest strain it is 3e-5, which scales back to
// 1e-5 there.
double search_evalue(const ProteinSet& set, double per_strain) {
  int64_t smallest = 0;
  for (size_t s = 0; s < set.strain_count(); ++s) {
    const int64_t r = set.residues(s);
    // Strains without residues are passed over: they can have no hits, and a smallest of 0 would
    // divide by zero.
    if (r > 0 && (smallest == 0 || r < smallest)) smallest = r;
  }
  if (smallest == 0) return per_strain;
  return per_strain * static_cast<double>(set.total_residues()) / static_cast<double>(smallest);
}

// Walks the cigar with i and j as the next zero-based positions in query and subject. "MKVL"
// against "MRL" with 2M1I1M, from 1 to 4 and 1 to 3, gives length 4, 2 identities, 1 gap column in
// 1 opening and 1 mismatch. Any disagreement between cigar, coordinates and sequences gives
// nullopt.
std::optional<AlignmentCounts> count_columns(std::string_view cigar, std::string_view query,
                                             std::string_view subject, int64_t qstart, int64_t qend,
                                             int64_t tstart, int64_t tend) {
  if (cigar.empty() || qstart < 1 || tstart < 1) return std::nullopt;
  const auto qsize = static_cast<int64_t>(query.size());
  const auto tsize = static_cast<int64_t>(subject.size());
  auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
  AlignmentCounts c;
  int64_t i = qstart - 1;
  int64_t j = tstart - 1;
  const char* p = cigar.data();
  const char* end = p + cigar.size();
  while (p < end) {
    int64_t n = 0;
    auto [after, ec] = std::from_chars(p, end, n, 10);
    // Refuses a number with no operation after it, and zero or negative counts, which from_chars
    // would read.
    if (ec != std::errc() || after == end || n <= 0) return std::nullopt;
    const char op = *after;
    p = after + 1;
    c.length += n;
    if (op == 'M') {
      // Checked before the loop below reads any residue; it also catches a start that lies beyond
      // the sequence.
      if (i + n > qsize || j + n > tsize) return std::nullopt;
      for (int64_t k = 0; k < n; ++k) {
        if (upper(query[i + k]) == upper(subject[j + k])) ++c.identities;
      }
      i += n;
      j += n;
    } else if (op == 'I' || op == 'D') {
      (op == 'I' ? i : j) += n;
      if (i > qsize || j > tsize) return std::nullopt;
      c.gap_columns += n;
      ++c.gap_openings;
    } else {
      return std::nullopt;
    }
  }
  // The zero-based position after the last residue equals its one-based number, so i and j compare
  // directly with the given ends.
  if (i != qend || j != tend) return std::nullopt;
  c.mismatches = c.length - c.identities - c.gap_columns;
  return c;
}

std::string blast_evalue_text(double evalue) {
  char buf[64];
  if (evalue < 1.0e-180) return "0.0";
  // The format depends on size: 0.00012 gives "1.20e-04", 0.05 gives "0.050", 3.14 gives "3.1" and
  // 25 gives "25".
  const char* format = evalue < 0.0009 ? "%.2e"
                       : evalue < 0.1  ? "%.3f"
                       : evalue < 1.0  ? "%.2f"
                       : evalue < 10.0 ? "%.1f"
                                       : "%.0f";
  std::snprintf(buf, sizeof buf, format, evalue);
  return buf;
}

std::string blast_bits_text(double bits) {
  char buf[64];
  // Tested first, so the cast to int below sees no large value. That cast cuts decimals off: 250.9
  // becomes "250", while 99.9 still prints as "99.9".
  if (bits > 99999) {
    std::snprintf(buf, sizeof buf, "%.3e", bits);
  } else if (bits > 99.9) {
    std::snprintf(buf, sizeof buf, "%d", static_cast<int>(bits));
  } else {
    std::snprintf(buf, sizeof buf, "%.1f", bits);
  }
  return buf;
}

namespace {

// MMseqs2 writes e-values with three decimals ("1.234E-05"); one below the smallest double is 0.
std::optional<double> parse_evalue(std::string_view text) {
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole field must be a number; trailing text is refused.
  if (end != text.data() + text.size()) return std::nullopt;
  // The exponent's sign tells underflow from overflow: "1E-400" becomes 0, while "1E+400" is
  // refused by the next test.
  if (ec == std::errc::result_out_of_range && text.find("E-") != std::string_view::npos) return 0.0;
  if (ec != std::errc() || value < 0) return std::nullopt;
  return value;
}

// Numbers in the hits start at 1, indexes at 0. In a set of 3 proteins "1" gives 0 and "3" gives
// 2, while "0" and "4" are refused.
std::optional<uint32_t> protein_number(std::string_view text, const ProteinSet& set) {
  std::optional<int64_t> n = parse_int64(text);
  if (!n || *n < 1 || static_cast<uint64_t>(*n) > set.size()) return std::nullopt;
  return static_cast<uint32_t>(*n - 1);
}

void append_number(std::string& out, int64_t n) {
  out += std::to_string(n);
  out += '\t';
}

}  // namespace

std::optional<ParsedHit> parse_hit(std::string_view line, const ProteinSet& set) {
  std::vector<std::string_view> f;
  split_tabs(line, f);
  if (f.size() != 10) return std::nullopt;
  std::optional<uint32_t> q = protein_number(f[0], set);
  std::optional<uint32_t> t = protein_number(f[1], set);
  std::optional<double> evalue = parse_evalue(f[2]);
  std::optional<int64_t> raw = parse_int64(f[3]);
  std::optional<double> bits = parse_double(f[4]);
  std::optional<int64_t> qstart = parse_int64(f[5]), qend = parse_int64(f[6]);
  std::optional<int64_t> tstart = parse_int64(f[7]), tend = parse_int64(f[8]);
  // Everything must be valid before the sequences are fetched, because q and t are used as indexes
  // there.
  if (!q || !t || !evalue || !raw || !bits || !qstart || !qend || !tstart || !tend) {
    return std::nullopt;
  }
  std::optional<AlignmentCounts> c =
      count_columns(f[9], set.sequence(*q), set.sequence(*t), *qstart, *qend, *tstart, *tend);
  if (!c) return std::nullopt;
  return ParsedHit{*q, *t, *evalue, *raw, *bits, *qstart, *qend, *tstart, *tend, *c};
}

// The pair need not be the one in hit: expand_checked_hit passes other proteins with the same
// residues, for which the alignment holds unchanged. On SameStrain and OverCutoff out is left
// untouched; on SelfHit only its query is set.
HitOutcome pair_hit(const ParsedHit& hit, uint32_t query_index, uint32_t subject_index,
                    const ProteinSet& set, double max_evalue, ConvertedHit& out, bool with_line) {
  if (query_index == subject_index) {
    out.query = query_index;
    return HitOutcome::SelfHit;
  }
  const uint32_t subject_strain = set.strain(subject_index);
  if (set.strain(query_index) == subject_strain) return HitOutcome::SameStrain;
  // An e-value grows in proportion to the residues searched: 6e-5 over 3000 residues is 2e-5 for a
  // strain of 1000.
  const double scaled = hit.evalue * static_cast<double>(set.residues(subject_strain)) /
                        static_cast<double>(set.total_residues());
  if (scaled > max_evalue) return HitOutcome::OverCutoff;

  // Working copies, because the same hit may serve further pairs and must not be changed.
  AlignmentCounts c = hit.counts;
  int64_t score = hit.raw;
  int64_t qend = hit.qend;
  int64_t tend = hit.tend;
  // blastp scores a stop against a stop +1 and extends over it, MMseqs2 does not: where both
  // sequences end in '*' right after the alignment, blastp's alignment takes that column too.
  const std::string_view query = set.sequence(query_index);
  const std::string_view subject = set.sequence(subject_index);
  const auto qlen = static_cast<int64_t>(query.size());
  const auto tlen = static_cast<int64_t>(subject.size());
  // Ends are one-based, so qlen - 1 means that only the final '*' is left over: "MKV*" with qend 3
  // is extended to 4.
  if (qlen > 0 && tlen > 0 && query.back() == '*' && subject.back() == '*' && qend == qlen - 1 &&
      tend == tlen - 1) {
    ++c.identities;
    ++c.length;
    ++qend;
    ++tend;
    ++score;
  }

  out.query = query_index;
  out.subject_strain = subject_strain;
  out.subject_ordinal = set.ordinal(subject_index);
  out.evalue = scaled;
  out.score = score;
  // length is at least 1, since count_columns refuses an empty cigar and counts below 1.
  out.identity = 100.0 * static_cast<double>(c.identities) / static_cast<double>(c.length);
  out.length = c.length;
  out.gap_columns = c.gap_columns;
  // Everything that sorting and the threshold tests read is filled in by now; only the text is
  // skipped.
  if (!with_line) return HitOutcome::Kept;
  char pident[32];
  std::snprintf(pident, sizeof pident, "%.3f", out.identity);
  std::string& s = out.line;
  s.clear();
  s += set.id(query_index);
  s += '\t';
  s += set.id(subject_index);
  s += '\t';
  s += pident;
  s += '\t';
  // The ends are the possibly extended copies, the starts come straight from the hit.
  // append_number puts a tab after each, so the e-value can follow directly.
  for (int64_t n : {c.length, c.mismatches, c.gap_openings, hit.qstart, qend, hit.tstart, tend}) {
    append_number(s, n);
  }
  s += blast_evalue_text(scaled);
  s += '\t';
  s += blast_bits_text(hit.bits);
  return HitOutcome::Kept;
}

HitOutcome convert_hit(std::string_view line, const ProteinSet& set, double max_evalue,
                       ConvertedHit& out) {
  std::optional<ParsedHit> hit = parse_hit(line, set);
  if (!hit) return HitOutcome::Malformed;
  return pair_hit(*hit, hit->query, hit->subject, set, max_evalue, out);
}

// Orders hits by table, then query, then lowest e-value, highest score and highest subject
// ordinal, so each query's best hit comes first. starts_ then notes where each table that has hits
// begins: hits of tables 1, 1, 4 give (1, 0) and (4, 2).
void HitTables::finish(const ProteinSet& set) {
  auto table_of = [&](const ConvertedHit& h) {
    return set.strain(h.query) * strains_ + h.subject_strain;
  };
  std::sort(hits_.begin(), hits_.end(), [&](const ConvertedHit& x, const ConvertedHit& y) {
    size_t tx = table_of(x), ty = table_of(y);
    if (tx != ty) return tx < ty;
    if (x.query != y.query) return x.query < y.query;
    if (x.evalue != y.evalue) return x.evalue < y.evalue;
    if (x.score != y.score) return x.score > y.score;
    return x.subject_ordinal > y.subject_ordinal;
  });
  starts_.clear();
  for (size_t k = 0; k < hits_.size(); ++k) {
    const size_t t = table_of(hits_[k]);
    if (starts_.empty() || starts_.back().first != t) starts_.emplace_back(t, k);
  }
}

std::span<const ConvertedHit> HitTables::table(size_t a, size_t b) const {
  const size_t t = a * strains_ + b;
  // No first-hit position is below 0, so searching for (t, 0) lands on table t's entry, or on the
  // next table's if t has no hits.
  auto it = std::lower_bound(starts_.begin(), starts_.end(), std::make_pair(t, size_t{0}));
  if (it == starts_.end() || it->first != t) return {};
  // A table ends where the next listed one begins, and the last one at the end of hits_. The span
  // points into hits_, so it must not be used after hits are added or sorted again.
  const size_t end = it + 1 == starts_.end() ? hits_.size() : (it + 1)->second;
  return std::span<const ConvertedHit>(hits_).subspan(it->second, end - it->second);
}

bool near_thresholds(const ConvertedHit& first, int64_t residues, double identity, double coverage,
                     const RecheckMargins& margins) {
  // The maximum with 1 keeps a protein without residues from dividing by zero.
  const double cov = 100.0 * static_cast<double>(first.length) /
                     static_cast<double>(std::max<int64_t>(residues, 1));
  // Too far below either threshold: the small differences the margins allow for could not lift the
  // hit over both. With an identity threshold of 50 and a margin of 2, anything under 48 ends
  // here.
  if (first.identity < identity - margins.identity || cov < coverage - margins.coverage) {
    return false;
  }
  // What remains is near or above both thresholds. It is borderline if either value is within its
  // margin, so identity 51 is in the example above; a hit clear of both counts only if it has
  // enough gap columns.
  return first.identity < identity + margins.identity || cov < coverage + margins.coverage ||
         first.gap_columns >= margins.gap_columns;
}

std::vector<uint32_t> borderline_queries(std::span<const ConvertedHit> table, const ProteinSet& set,
                                         double identity, double coverage,
                                         const RecheckMargins& margins) {
  std::vector<uint32_t> out;
  for (size_t k = 0; k < table.size(); ++k) {
    // The rows are sorted by query, best hit first, so only the first row of each query is judged.
    // The result is in ascending order, as table_text needs.
    if (k > 0 && table[k].query == table[k - 1].query) continue;
    const auto residues = static_cast<int64_t>(set.length(table[k].query));
    if (near_thresholds(table[k], residues, identity, coverage, margins)) {
      out.push_back(table[k].query);
    }
  }
  return out;
}

// The header holds the id alone, by which lines_by_query finds the protein again.
std::string queries_fasta(const ProteinSet& set, const std::vector<uint32_t>& queries) {
  std::string out;
  for (uint32_t q : queries) {
    out += '>';
    out += set.id(q);
    out += '\n';
    out += set.sequence(q);
    out += '\n';
  }
  return out;
}

std::optional<QueryLines> lines_by_query(std::string_view blastp_table, const ProteinSet& set,
                                         const std::vector<uint32_t>& asked) {
  std::unordered_map<std::string_view, uint32_t> ids;
  for (uint32_t q : asked) ids.emplace(set.id(q), q);
  QueryLines found;
  const bool known = for_each_line(blastp_table, [&](std::string_view line) {
    if (line.empty()) return true;
    // Without a tab, find gives npos and the whole line is taken as the id.
    auto it = ids.find(line.substr(0, line.find('\t')));
    // A query that was not asked for makes the whole result nullopt. A query that was asked for
    // but has no lines simply gets no entry.
    if (it == ids.end()) return false;
    std::string& lines = found[it->second];
    lines += line;
    lines += '\n';
    return true;
  });
  if (!known) return std::nullopt;
  return found;
}

// Merges two lists that must both ascend by query. With table rows of queries 2, 2, 5 and query 2
// rechecked, the text is blastp's lines for 2 followed by the converted line for 5.
std::string table_text(std::span<const ConvertedHit> table, std::span<const uint32_t> rechecked,
                       const QueryLines& blastp) {
  std::string out;
  size_t k = 0;
  auto r = rechecked.begin();
  while (k < table.size() || r != rechecked.end()) {
    // Once the table is used up, the largest value lets the remaining rechecked queries through.
    const uint32_t next = k < table.size() ? table[k].query : UINT32_MAX;
    // Equal means blastp's lines replace the converted ones; smaller means a rechecked query with
    // no rows in the table.
    if (r != rechecked.end() && *r <= next) {
      // Where blastp found nothing nothing is written, yet the converted rows are still passed
      // over.
      if (auto it = blastp.find(*r); it != blastp.end()) out += it->second;
      // Its converted lines give way to blastp's.
      while (k < table.size() && table[k].query == *r) ++k;
      ++r;
      continue;
    }
    out += table[k].line;
    out += '\n';
    ++k;
  }
  return out;
}

}  // namespace panrbh
