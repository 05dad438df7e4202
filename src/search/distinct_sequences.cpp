/*
 * Groups proteins whose residues match apart from case, and turns a search hit between two groups
 * into hits between their members. distinct_sequences builds the groups as one member list with an
 * offset table. The text functions then write keys or self entries for a range of groups. On the
 * way back, check_hit accepts a line when its proteins stand for their groups, and
 * expand_checked_hit relies on that check, so expand_hit runs the two in that order.
 */
#include "search/distinct_sequences.h"

#include <unordered_map>

namespace panrbh {

namespace {

// Folds the letters a to z only, whatever the locale: 'a' (97) becomes 'A' (65), and other bytes
// such as '*' pass unchanged.
char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

// A sequence's residues, case aside.
struct CaseBlindHash {
  // Must fold case just as CaseBlindEqual does: two spellings that compare equal but hash apart
  // would be numbered as two sequences.
  size_t operator()(std::string_view s) const {
    uint64_t h = 1469598103934665603ULL;  // FNV-1a
    for (char c : s) {
      // Without the cast, a byte above 127 could be sign-extended and flip the upper bits of h as
      // well.
      h ^= static_cast<unsigned char>(upper(c));
      h *= 1099511628211ULL;
    }
    return static_cast<size_t>(h);
  }
};
struct CaseBlindEqual {
  bool operator()(std::string_view a, std::string_view b) const {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      if (upper(a[i]) != upper(b[i])) return false;
    }
    return true;
  }
};

}  // namespace

DistinctSequences distinct_sequences(const ProteinSet& set) {
  // Each spelling's sequence: spellings are numbered in the order their first protein comes, so
  // numbering the sequences in the order of their first spelling keeps that order.
  std::vector<uint32_t> sequence_of(set.spelling_count());
  uint32_t sequences = 0;
  {
    std::unordered_map<std::string_view, uint32_t, CaseBlindHash, CaseBlindEqual> seen;
    for (uint32_t s = 0; s < set.spelling_count(); ++s) {
      // emplace keeps an equal key that is already there, so a repeated spelling gets the earlier
      // number: "MKV", "mkv", "MAL" become 0, 0, 1.
      auto [it, added] = seen.emplace(set.spelling_text(s), sequences);
      if (added) ++sequences;
      sequence_of[s] = it->second;
    }
  }
  DistinctSequences d;
  d.of.assign(set.size(), DistinctSequences::kNone);
  std::vector<uint32_t> sizes(sequences, 0);
  for (size_t k = 0; k < set.size(); ++k) {
    if (set.spelling(k) == ProteinSet::kNoSequence) continue;
    d.of[k] = sequence_of[set.spelling(k)];
    ++sizes[d.of[k]];
  }
  // Running sums: sizes 2, 1, 3 give start 0, 2, 3, 6. The extra last entry closes the last
  // sequence, and with no sequences start is just {0}.
  d.start.assign(sizes.size() + 1, 0);
  for (size_t s = 0; s < sizes.size(); ++s) d.start[s + 1] = d.start[s] + sizes[s];
  d.members.resize(d.start.back());
  d.query_key.assign(sequences, DistinctSequences::kNone);
  d.subject_key.assign(sequences, DistinctSequences::kNone);
  // The next free slot in members for each sequence. start holds at least one entry, so end() - 1
  // is valid even for an empty set.
  std::vector<uint32_t> next(d.start.begin(), d.start.end() - 1);
  uint32_t key = 0;  // proteins without a sequence are not in all.fasta
  for (size_t k = 0; k < d.of.size(); ++k) {
    const uint32_t s = d.of[k];
    if (s == DistinctSequences::kNone) continue;
    // The first protein of a sequence is its query and, alone, its subject; the second is its
    // subject.
    const uint32_t place = next[s] - d.start[s];
    // A sequence whose proteins have keys 4, 7 and 9 gets query key 4; its subject key is first 4,
    // then overwritten by 7, and the third protein changes neither.
    if (place == 0) d.query_key[s] = key;
    if (place <= 1) d.subject_key[s] = key;
    // k only rises, so each sequence's members end up in ascending order; first() and subject()
    // depend on that.
    d.members[next[s]++] = static_cast<uint32_t>(k);
    ++key;
  }
  return d;
}

namespace {

// begin .. end is half open, and end must not exceed count().
std::string key_lines(const DistinctSequences& distinct, bool subject, uint32_t begin,
                      uint32_t end) {
  std::string out;
  for (uint32_t s = begin; s < end; ++s) {
    out += std::to_string(subject ? distinct.subject_key[s] : distinct.query_key[s]);
    out += '\n';
  }
  return out;
}

}  // namespace

std::string query_keys(const DistinctSequences& distinct) {
  return query_keys(distinct, 0, static_cast<uint32_t>(distinct.count()));
}

std::string query_keys(const DistinctSequences& distinct, uint32_t begin, uint32_t end) {
  return key_lines(distinct, false, begin, end);
}

std::string subject_keys(const DistinctSequences& distinct) {
  return key_lines(distinct, true, 0, static_cast<uint32_t>(distinct.count()));
}

std::string self_entries(const DistinctSequences& distinct) {
  return self_entries(distinct, 0, static_cast<uint32_t>(distinct.count()));
}

std::string self_entries(const DistinctSequences& distinct, uint32_t begin, uint32_t end) {
  std::string out;
  for (uint32_t s = begin; s < end; ++s) {
    const std::string key = std::to_string(distinct.query_key[s]);
    // As MMseqs2's prefilter lists a query on itself.
    out += key + '\t' + key + "\t65535\t0\n";
  }
  return out;
}

// hit is overwritten as soon as the line parses, even if the result is then Malformed; self is set
// for a SelfHit alone.
HitOutcome check_hit(std::string_view line, const ProteinSet& set,
                     const DistinctSequences& distinct, ParsedHit& hit, uint32_t& self) {
  std::optional<ParsedHit> parsed = parse_hit(line, set);
  if (!parsed) return HitOutcome::Malformed;
  hit = *parsed;
  const uint32_t dq = distinct.of[hit.query];
  const uint32_t dt = distinct.of[hit.subject];
  // Only the query protein of a sequence was searched, against the subject protein of each.
  if (dq == DistinctSequences::kNone || dt == DistinctSequences::kNone ||
      distinct.first(dq) != hit.query) {
    return HitOutcome::Malformed;
  }
  // Must come before the subject test: where a sequence has several proteins, its query protein is
  // not its subject protein, and its hit on itself would be refused as Malformed.
  if (hit.subject == hit.query) {
    self = dq;
    return HitOutcome::SelfHit;
  }
  if (distinct.subject(dt) != hit.subject) return HitOutcome::Malformed;
  return HitOutcome::Kept;
}

void expand_checked_hit(const ParsedHit& hit, const ProteinSet& set,
                        const DistinctSequences& distinct, double max_evalue,
                        const WantedTables& wanted, HitTables& tables, bool with_lines) {
  const size_t n = set.strain_count();
  // With no table list every table is wanted and rows is not read, so both may be empty.
  const bool all = wanted.tables.empty();
  ConvertedHit out;
  for (uint32_t q : distinct.proteins(distinct.of[hit.query])) {
    const size_t a = set.strain(q);
    // Skips a query protein before its subjects are walked, when its strain has no wanted table.
    if (!all && wanted.rows[a] == 0) continue;
    for (uint32_t t : distinct.proteins(distinct.of[hit.subject])) {
      if (!all && wanted.tables[a * n + set.strain(t)] == 0) continue;
      // Both sequences may be the same one, so q can equal t; pair_hit answers that with SelfHit
      // and the pair is dropped, as are pairs within a strain.
      if (pair_hit(hit, q, t, set, max_evalue, out, with_lines) == HitOutcome::Kept) {
        tables.add(std::move(out));
        // A moved-from hit has unspecified contents, so the next pair starts from a fresh one.
        out = ConvertedHit();
      }
    }
  }
}

HitOutcome expand_hit(std::string_view line, const ProteinSet& set,
                      const DistinctSequences& distinct, double max_evalue, HitTables& tables,
                      uint32_t& self) {
  ParsedHit hit;
  const HitOutcome outcome = check_hit(line, set, distinct, hit, self);
  if (outcome == HitOutcome::Kept) {
    expand_checked_hit(hit, set, distinct, max_evalue, {}, tables);
  }
  return outcome;
}

}  // namespace panrbh
