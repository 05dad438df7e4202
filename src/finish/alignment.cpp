/*
 * Turns protein sequences into FASTA under generated names and reads aligned FASTA back into rows
 * placed by the number in each name. One parser splits the text into records, and the group reader
 * checks them all before it fills its result, so a failed read leaves an empty group.
 * Concatenation then joins the groups strain by strain, with gaps where a strain is absent.
 */
#include "finish/alignment.h"

#include <algorithm>
#include <charconv>

namespace panrbh {

namespace {

bool blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trim_right(std::string_view s) {
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string parse_fasta(std::string_view text, std::vector<FastaRecord>& records) {
  records.clear();
  size_t line_number = 0;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // On a last line without a newline, end is npos and end + 1 would wrap to 0: nothing would be
    // removed and the loop would never finish.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++line_number;
    if (!line.empty() && line.front() == '>') {
      line.remove_prefix(1);
      // A header alone makes a record, so one with no lines after it keeps an empty sequence and
      // is no error.
      records.push_back({std::string(trim_right(line)), {}});
      continue;
    }
    if (trim_right(line).empty()) continue;
    if (records.empty()) {
      return "line " + std::to_string(line_number) + " comes before the first FASTA header";
    }
    std::string& sequence = records.back().sequence;
    for (char c : line) {
      if (!blank(c)) sequence.push_back(c);
    }
  }
  if (records.empty()) return "no FASTA record";
  return {};
}

void append_wrapped(std::string& out, std::string_view sequence, size_t width) {
  // A width of zero would keep the loop below from advancing.
  if (width == 0) width = 60;
  for (size_t at = 0; at < sequence.size(); at += width) {
    out.append(sequence.substr(at, width)).push_back('\n');
  }
}

std::string safe_name(size_t index) {
  return "s" + std::to_string(index);
}

std::optional<size_t> safe_index(std::string_view name) {
  if (name.size() < 2 || name.front() != 's') return std::nullopt;
  std::string_view digits = name.substr(1);
  // Each index has exactly one spelling: "s0" passes, "s07" does not.
  if (digits.size() > 1 && digits.front() == '0') return std::nullopt;
  size_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 10);
  // from_chars stops at the first character that is no digit and reports overflow in ec. For
  // "s12x" it ends before the x, so the name is refused.
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

std::string alignment_input(const std::vector<std::string>& sequences) {
  std::string out;
  for (size_t i = 0; i < sequences.size(); ++i) {
    std::string_view sequence = sequences[i];
    // Just one stop is removed: "MKV**" is written as "MKV*".
    if (!sequence.empty() && sequence.back() == '*') sequence.remove_suffix(1);
    out.append(">").append(safe_name(i)).push_back('\n');
    append_wrapped(out, sequence);
  }
  return out;
}

std::string read_aligned_group(std::string_view text, const std::vector<size_t>& strains,
                               AlignedGroup& group) {
  group = {};
  std::vector<FastaRecord> records;
  if (std::string error = parse_fasta(text, records); !error.empty()) return error;
  if (records.size() != strains.size()) {
    return std::to_string(records.size()) + " aligned sequences for " +
           std::to_string(strains.size()) + " written";
  }
  std::vector<std::string> rows(strains.size());
  std::vector<bool> seen(strains.size(), false);
  // A successful parse_fasta leaves at least one record, so front() is valid even when strains is
  // empty.
  const size_t width = records.front().sequence.size();
  for (FastaRecord& record : records) {
    std::optional<size_t> index = safe_index(record.name);
    if (!index || *index >= strains.size()) {
      return "unexpected sequence name \"" + record.name + "\"";
    }
    // With as many records as strains, every index in range and none repeated, each row is filled,
    // so absent names need no search of their own.
    if (seen[*index]) return "sequence \"" + record.name + "\" appears twice";
    if (record.sequence.size() != width) {
      return "aligned sequences differ in length (" + std::to_string(width) + " and " +
             std::to_string(record.sequence.size()) + ")";
    }
    seen[*index] = true;
    rows[*index] = std::move(record.sequence);
  }
  group.strains = strains;
  group.rows = std::move(rows);
  return {};
}

std::vector<std::string> concatenate_alignment(const std::vector<AlignedGroup>& groups,
                                               size_t strain_count) {
  size_t total = 0;
  for (const AlignedGroup& g : groups) total += g.width();
  std::vector<std::string> rows(strain_count);
  for (std::string& row : rows) row.reserve(total);
  std::vector<const std::string*> row_of(strain_count);
  for (const AlignedGroup& g : groups) {
    std::fill(row_of.begin(), row_of.end(), nullptr);
    for (size_t i = 0; i < g.strains.size() && i < g.rows.size(); ++i) {
      // The pointers refer into groups and are reset for each group. A strain listed twice in a
      // group takes its last row; one outside strain_count is ignored.
      if (g.strains[i] < strain_count) row_of[g.strains[i]] = &g.rows[i];
    }
    for (size_t s = 0; s < strain_count; ++s) {
      if (row_of[s] != nullptr) {
        rows[s] += *row_of[s];
      } else {
        // A strain with "MKV" in the first group and absent from a second of width 2 ends up as
        // "MKV--".
        rows[s].append(g.width(), '-');
      }
    }
  }
  return rows;
}

std::string alignment_fasta(const std::vector<std::string>& names,
                            const std::vector<std::string>& rows) {
  std::string out;
  size_t bytes = 0;
  // A row of 130 columns counts 130 + 2 + 2 = 134 bytes: its residues, three line ends and the
  // '>'. Names get 16 bytes each, line end included; longer ones merely make the string grow.
  for (const std::string& row : rows) bytes += row.size() + row.size() / 60 + 2;
  out.reserve(bytes + names.size() * 16);
  for (size_t i = 0; i < names.size() && i < rows.size(); ++i) {
    out.append(">").append(names[i]).push_back('\n');
    append_wrapped(out, rows[i]);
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
