/*
 * Writes protein sequences as FASTA for an aligner, reads and checks what comes back, and joins
 * the groups into one alignment that can be cut down to chosen columns. Proteins go through
 * aligner_protein on the way out and again when the result is read, so a row is compared with
 * exactly what was written. The number in a generated name is the sequence's position in the
 * caller's lists and the only link from a record back to its strain. join_group then lengthens one
 * row per strain, group after group. Nothing is kept between calls, and parse and check failures
 * come back as a status.
 */
#include "tree/alignment.h"

#include <charconv>

#include "core/fasta.h"
#include "core/line_reader.h"

namespace panrbh {

namespace {

bool blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

bool letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Whether the aligned row, gaps taken out, is the protein (case aside); if not, what differs.
platform::Status row_holds(std::string_view row, std::string_view protein,
                           const std::string& name) {
  size_t residues = 0;
  for (size_t column = 0; column < row.size(); ++column) {
    const char c = row[column];
    if (c == '-') continue;
    // Residues past the protein's end are not compared but still counted, so the length message
    // below gives the row's full count. For the row "M-KV" and the protein "MKL", the gap is
    // skipped and V meets L at residues == 2, reported as residue 3.
    if (residues < protein.size() && upper(c) != upper(protein[residues])) {
      return platform::Status::failure(
          "the aligned row of " + name + " is not its protein: residue " +
          std::to_string(residues + 1) + " is '" + std::string(1, c) + "' where the protein has '" +
          std::string(1, protein[residues]) + "'");
    }
    ++residues;
  }
  if (residues != protein.size()) {
    return platform::Status::failure("the aligned row of " + name + " holds " +
                                     std::to_string(residues) + " residues, its protein " +
                                     std::to_string(protein.size()));
  }
  return {};
}

std::string_view trim_right(std::string_view s) {
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

// Only a '>' in the first column opens a record; after a blank it is sequence text. A header with
// no lines after it gives a record with an empty sequence.
platform::Result<std::vector<FastaRecord>> parse_fasta(std::string_view text) {
  std::vector<FastaRecord> records;
  size_t line_number = 0;
  const bool whole = for_each_line(text, [&](std::string_view line) {
    ++line_number;
    if (!line.empty() && line.front() == '>') {
      line.remove_prefix(1);
      records.push_back({std::string(trim_right(line)), {}});
      return true;
    }
    // Tested before the check for a record, so blank lines ahead of the first header are accepted.
    if (trim_right(line).empty()) return true;
    // Returning false makes the walk report failure, with line_number left at the offending line,
    // counted from 1.
    if (records.empty()) return false;
    std::string& sequence = records.back().sequence;
    for (char c : line) {
      if (!blank(c)) sequence.push_back(c);
    }
    return true;
  });
  if (!whole) {
    return platform::Status::failure("line " + std::to_string(line_number) +
                                     " comes before the first FASTA header");
  }
  if (records.empty()) return platform::Status::failure("no FASTA record");
  return records;
}

std::string safe_name(size_t index) {
  return "s" + std::to_string(index);
}

std::optional<size_t> safe_index(std::string_view name) {
  if (name.size() < 2 || name.front() != 's') return std::nullopt;
  std::string_view digits = name.substr(1);
  // Gives each index a single spelling: "s0" passes, "s00" and "s07" do not.
  if (digits.size() > 1 && digits.front() == '0') return std::nullopt;
  size_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 10);
  // The end check turns away "s12x", where parsing stops early; ec covers text without a leading
  // digit and numbers too large for size_t.
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// Only one final '*' is dropped: "MK*L*" becomes "MKXL", and "MK**" becomes "MKX". Every other
// character keeps its place, which row_holds relies on to compare by position.
std::string aligner_protein(std::string_view sequence) {
  if (!sequence.empty() && sequence.back() == '*') sequence.remove_suffix(1);
  std::string out(sequence);
  for (char& c : out) {
    if (!letter(c)) c = 'X';
  }
  return out;
}

std::string alignment_input(const std::vector<std::string>& sequences) {
  std::string out;
  for (size_t i = 0; i < sequences.size(); ++i) {
    out.append(">").append(safe_name(i)).push_back('\n');
    append_wrapped(out, aligner_protein(sequences[i]));
  }
  return out;
}

platform::Result<AlignedGroup> read_aligned_group(std::string_view text,
                                                  const std::vector<size_t>& strains,
                                                  const std::vector<std::string>& proteins,
                                                  const std::vector<std::string>& names) {
  using platform::Status;
  platform::Result<std::vector<FastaRecord>> records = parse_fasta(text);
  if (!records.ok()) return records.status();
  // With the count equal, and each index below in range and not repeated, no sequence can be
  // absent, so no separate search for missing ones is needed.
  if (records->size() != strains.size()) {
    return Status::failure(std::to_string(records->size()) + " aligned sequences for " +
                           std::to_string(strains.size()) + " written");
  }
  std::vector<std::string> rows(strains.size());
  std::vector<bool> seen(strains.size(), false);
  // parse_fasta fails on no records, so front() exists. The width is copied because the loop moves
  // the sequences out of the records.
  const size_t width = records->front().sequence.size();
  for (FastaRecord& record : *records) {
    std::optional<size_t> index = safe_index(record.name);
    if (!index || *index >= strains.size()) {
      return Status::failure("unexpected sequence name \"" + record.name + "\"");
    }
    if (seen[*index]) return Status::failure("sequence \"" + record.name + "\" appears twice");
    if (record.sequence.size() != width) {
      return Status::failure("aligned sequences differ in length (" + std::to_string(width) +
                             " and " + std::to_string(record.sequence.size()) + ")");
    }
    const std::string name = *index < names.size() ? names[*index] : record.name;
    // A position beyond proteins is checked against an empty protein, so its row fails if it holds
    // any residue.
    const std::string protein = *index < proteins.size() ? aligner_protein(proteins[*index]) : "";
    if (Status st = row_holds(record.sequence, protein, name); !st.ok()) return st;
    seen[*index] = true;
    rows[*index] = std::move(record.sequence);
  }
  AlignedGroup group;
  group.strains = strains;
  group.rows = std::move(rows);
  return group;
}

void join_group(std::vector<std::string>& rows, const AlignedGroup& group) {
  // Strain numbers outside rows are ignored, and if a strain is listed twice its last row counts.
  std::vector<const std::string*> row_of(rows.size(), nullptr);
  for (size_t i = 0; i < group.strains.size() && i < group.rows.size(); ++i) {
    if (group.strains[i] < rows.size()) row_of[group.strains[i]] = &group.rows[i];
  }
  for (size_t s = 0; s < rows.size(); ++s) {
    if (row_of[s] != nullptr) {
      rows[s] += *row_of[s];
    } else {
      // Every strain grows by the group's width, so rows of equal length stay equal: "MK" and
      // "ML", joined with a group holding only strain 1 as "A-C", become "MK---" and "MLA-C".
      rows[s].append(group.width(), '-');
    }
  }
}

std::string alignment_fasta(const std::vector<std::string>& names,
                            const std::vector<std::string>& rows) {
  std::string out;
  size_t bytes = 0;
  // Room for the residues, a line feed per 60 and the header's '>' and line feed: a row of 120
  // counts 124. Names are estimated at 16 bytes; longer ones merely let the string grow.
  for (const std::string& row : rows) bytes += row.size() + row.size() / 60 + 2;
  out.reserve(bytes + names.size() * 16);
  for (size_t i = 0; i < names.size() && i < rows.size(); ++i) {
    out.append(">").append(names[i]).push_back('\n');
    append_wrapped(out, rows[i]);
  }
  return out;
}

std::vector<size_t> variable_columns(const std::vector<std::string>& rows) {
  std::vector<size_t> columns;
  const size_t width = rows.empty() ? 0 : rows.front().size();
  for (size_t c = 0; c < width; ++c) {
    // 0 means no residue met yet. For K, -, k, R the gap is skipped, k equals K, and R marks the
    // column; the break keeps it from being listed twice. An X counts as a residue like any other.
    char first = 0;
    for (const std::string& row : rows) {
      const char r = c < row.size() ? upper(row[c]) : '-';
      if (r == '-') continue;
      if (first == 0) {
        first = r;
      } else if (r != first) {
        columns.push_back(c);
        break;
      }
    }
  }
  return columns;
}

std::vector<std::string> columns_of(const std::vector<std::string>& rows,
                                    const std::vector<size_t>& columns) {
  std::vector<std::string> out;
  out.reserve(rows.size());
  for (const std::string& row : rows) {
    std::string& cut = out.emplace_back();
    cut.reserve(columns.size());
    // A column past a row's end reads as a gap, as in variable_columns, so every cut row has
    // columns.size() characters, in the order of columns.
    for (size_t c : columns) cut.push_back(c < row.size() ? row[c] : '-');
  }
  return out;
}

std::vector<std::string> safe_names(size_t count) {
  std::vector<std::string> names;
  names.reserve(count);
  for (size_t i = 0; i < count; ++i) names.push_back(safe_name(i));
  return names;
}

}  // namespace panrbh
