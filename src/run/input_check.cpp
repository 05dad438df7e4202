#include "run/input_check.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_map>

#include "core/finished_outputs.h"
#include "core/layout.h"
#include "core/line_reader.h"
#include "core/name_index.h"
#include "core/notes.h"
#include "core/protein_ids.h"
#include "core/sha256.h"
#include "platform/fs.h"

namespace panrbh {

namespace {

using Fault = notes::InputFault;

class Findings {
 public:
  void add(Fault fault, std::string text) {
    ++total_;
    seen_[static_cast<size_t>(fault)] = true;
    if (shown_.size() < kShownInputProblems) shown_.push_back(std::move(text));
  }
  bool empty() const { return total_ == 0; }

  platform::Status refusal(const std::string& input_dir) const {
    std::vector<std::string> to_do;
    for (size_t f = 0; f < seen_.size(); ++f) {
      if (seen_[f]) to_do.push_back(notes::input_advice(static_cast<Fault>(f)));
    }
    return platform::Status::failure(notes::input_refused(input_dir, total_, shown_, to_do));
  }

 private:
  size_t total_ = 0;
  std::vector<std::string> shown_;
  std::array<bool, static_cast<size_t>(Fault::kCount)> seen_{};
};

// Where a protein ID was first met: the entry's index and the line number.
struct Site {
  size_t entry;
  size_t line;
};

// Where each protein ID was first met: every ID once in an arena (core/protein_ids.h), its site by
// its number, some fifty bytes an ID beside its text instead of a string and a map node each.
struct IdSites {
  IdTable ids;
  std::vector<Site> sites;
};

bool holds_residue(std::string_view trimmed) {
  return trimmed.find_first_not_of(" \t") != std::string_view::npos;
}

// A byte below a blank (or DEL) other than the tab; a line's own CR and LF end it and are no part
// of it.
bool is_control(unsigned char c) {
  return (c < 0x20 && c != '\t') || c == 0x7f;
}

// The first control byte of a trimmed line, or the end.
size_t control_at(std::string_view line) {
  for (size_t i = 0; i < line.size(); ++i) {
    if (is_control(static_cast<unsigned char>(line[i]))) return i;
  }
  return std::string_view::npos;
}

// A name as it can be shown on one line: control bytes written as \t, \r, \n or \xNN.
std::string shown(std::string_view name) {
  std::string out;
  for (char c : name) {
    auto byte = static_cast<unsigned char>(c);
    if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (is_control(byte)) {
      out += "\\x" + notes::byte_text(byte).substr(2);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

void check_entry(const std::string& input_dir, const std::vector<std::string>& entries,
                 size_t index, IdSites& ids, std::vector<std::string>& digests,
                 Findings& findings) {
  const std::string path = input_path(input_dir, entries[index]);
  switch (platform::entry_kind(path)) {
    case platform::EntryKind::Regular:
      break;
    case platform::EntryKind::Directory:
      findings.add(Fault::NotFile, notes::entry_is_folder(path));
      return;
    case platform::EntryKind::Other:
      findings.add(Fault::NotFile, notes::entry_not_regular(path));
      return;
    case platform::EntryKind::Missing:
      break;  // the open below says why
  }
  size_t line = 0;
  size_t first_sequence_line = 0;  // a sequence line before any header line
  bool header_seen = false;
  bool binary = false;
  // Control bytes in header lines are reported once the whole file is known to be text; in a
  // binary file the first control byte is the one to name.
  std::vector<std::string> header_controls;
  size_t first_control_line = 0;
  unsigned char first_control = 0;
  Sha256 digest;
  platform::Status opened = read_pieces(path, [&](std::string_view piece) {
    digest.update(piece);
    if (piece.empty()) return true;
    ++line;
    std::string_view trimmed = seqTrim(piece);
    const bool header = is_header_line(trimmed);
    if (size_t at = control_at(trimmed); at != std::string_view::npos) {
      auto byte = static_cast<unsigned char>(trimmed[at]);
      if (first_control_line == 0) {
        first_control_line = line;
        first_control = byte;
      }
      // A NUL anywhere, or a control byte outside a header line, is no text at all.
      if (byte == 0 || trimmed.find('\0') != std::string_view::npos || !header) {
        binary = true;
        return false;
      }
      header_controls.push_back(notes::control_byte_in_header(notes::file_line(path, line), byte));
    }
    if (!header) {
      if (!header_seen && first_sequence_line == 0 && holds_residue(trimmed)) {
        first_sequence_line = line;
      }
      return true;
    }
    if (!header_seen && first_sequence_line != 0) {
      findings.add(Fault::SequenceFirst,
                   notes::sequence_before_header(notes::file_line(path, first_sequence_line)));
    }
    header_seen = true;
    std::string_view id = protein_id(trimmed);
    if (id.empty()) {
      findings.add(Fault::EmptyId, notes::empty_protein_id(notes::file_line(path, line)));
      return true;
    }
    const uint32_t known = ids.ids.size();
    const uint32_t number = ids.ids.intern(id);
    if (number == known) {
      ids.sites.push_back(Site{index, line});
    } else {
      const Site& first = ids.sites[number];
      findings.add(Fault::RepeatedId,
                   notes::repeated_protein_id(
                       notes::file_line(path, line), id,
                       notes::file_line(input_path(input_dir, entries[first.entry]), first.line)));
    }
    return true;
  });
  if (!opened.ok()) {
    findings.add(Fault::Unreadable, notes::entry_unreadable(path, opened.code()));
    return;
  }
  if (binary) {
    findings.add(Fault::NotText,
                 notes::binary_byte(notes::file_line(path, first_control_line), first_control));
    return;
  }
  for (std::string& finding : header_controls) {
    findings.add(Fault::HeaderControl, std::move(finding));
  }
  digests[index] = digest.hex();
  if (!header_seen) {
    findings.add(Fault::NoRecord, notes::no_protein_record(path));
  }
}

// Why the file system or BLAST+ would read a strain name otherwise than as the name of its own
// files, as the end of a finding; empty when they read it as it is.
platform::Status check_misread_name(const std::string& strain) {
  using platform::Status;
  if (strain == "." || strain == "..") {
    return Status::failure(notes::strain_name_is_dots(strain));
  }
  if (strain.find('\\') != std::string::npos) {
    return Status::failure(notes::strain_name_has_backslash());
  }
  if (std::string_view ending = blast_database_ending(strain); !ending.empty()) {
    return Status::failure(notes::strain_name_database_ending(ending));
  }
  return {};
}

// The longest file name among those of a tool's output: the output itself, its record and the
// log of its tool. The log's name (.panrbh/logs/search.<A>.vs.<B>.out.txt,
// database.<name>.txt) is the longest, by more than the endings that tools and temporary copies
// add to the others.
size_t longest_file_name(const ToolOutput& out) {
  size_t longest = 0;
  for (const std::string* path :
       {&out.final_path, &out.temp_path, &out.record_path, &out.log_path}) {
    longest = std::max(longest, path->size() - platform::parent(*path).size() - 1);
  }
  return longest;
}

// A strain name, or two that a search joins, may make a file name longer than a file system
// takes: the tool could not be started, hours into the run.
void check_name_lengths(const std::string& input_dir, const std::vector<std::string>& entries,
                        const std::vector<std::string>& strains, Findings& findings) {
  for (size_t i = 0; i < strains.size(); ++i) {
    size_t bytes = longest_file_name(database_output(strains[i], db_path(strains[i]), {}));
    if (bytes > kMaxFileName) {
      findings.add(Fault::LongStrainNames,
                   notes::strain_name_too_long(input_path(input_dir, shown(entries[i])), bytes,
                                               kMaxFileName));
    }
  }
  // A search's names grow with its two strain names' lengths, whichever way round it goes.
  const size_t joined = longest_file_name(hit_table_output(hit_table_name("", ""), {}));
  for (size_t i = 0; i < strains.size(); ++i) {
    for (size_t j = i + 1; j < strains.size(); ++j) {
      size_t bytes = strains[i].size() + strains[j].size() + joined;
      if (bytes <= kMaxFileName) continue;
      findings.add(Fault::LongStrainNames,
                   notes::strain_names_too_long(input_path(input_dir, shown(entries[i])),
                                                input_path(input_dir, shown(entries[j])), bytes,
                                                kMaxFileName));
    }
  }
}

// Two entries with one strain name would build into one database and fill two columns alike; a
// tab, CR or LF in a name would split the tables' header line, an empty name leaves a column
// without a name, and a name the file system or BLAST+ reads otherwise fails every search against
// its strain.
bool check_strain_names(const std::string& input_dir, const std::vector<std::string>& entries,
                        const std::vector<std::string>& strains, Findings& findings) {
  std::unordered_map<std::string, size_t> first;
  bool clash = false;
  for (size_t i = 0; i < strains.size(); ++i) {
    if (strains[i].empty()) {
      clash = true;
      findings.add(Fault::BadStrainName,
                   notes::empty_strain_name(input_path(input_dir, shown(entries[i]))));
      continue;
    }
    if (strains[i].find_first_of("\t\r\n") != std::string::npos) {
      clash = true;
      findings.add(Fault::BadStrainName,
                   notes::strain_name_breaks_lines(input_path(input_dir, shown(entries[i]))));
      continue;
    }
    if (platform::Status misread = check_misread_name(strains[i]); !misread.ok()) {
      clash = true;
      findings.add(
          Fault::MisreadStrainName,
          notes::strain_name_misread(input_path(input_dir, shown(entries[i])), misread.text()));
      continue;
    }
    auto [it, fresh] = first.try_emplace(strains[i], i);
    if (fresh) continue;
    clash = true;
    findings.add(Fault::SameStrain,
                 notes::same_strain_name(input_path(input_dir, entries[it->second]),
                                         input_path(input_dir, entries[i]), strains[i]));
  }
  return !clash;
}

// Two strain pairs whose file names meet would write one file for both: pairing files are named
// after unordered pairs ("a_b" + "c" and "a" + "b_c" both give a_b_c.out), hit tables after
// ordered ones ("a" against "a.vs.a" and "a.vs.a" against "a" both give a.vs.a.vs.a.out).
struct PairNaming {
  bool ordered;  // (i, j) and (j, i) are two pairs
  Fault fault;
  std::string (*name)(std::string_view, std::string_view);
  // The finding: the first pair's two files, the second's, and the name they share.
  std::string (*finding)(std::string_view, std::string_view, std::string_view, std::string_view,
                         std::string_view);
};

void check_pair_names(const std::string& input_dir, const std::vector<std::string>& entries,
                      const std::vector<std::string>& strains, const PairNaming& naming,
                      Findings& findings) {
  // Pair (i, j) as i * n + j, so that the keys ascend as the pairs are taken.
  const uint64_t n = strains.size();
  std::vector<uint64_t> keys;
  for (uint64_t i = 0; i < n; ++i) {
    for (uint64_t j = naming.ordered ? 0 : i + 1; j < n; ++j) {
      if (i != j) keys.push_back(i * n + j);
    }
  }
  auto name = [&](uint64_t key) { return naming.name(strains[key / n], strains[key % n]); };
  const NameIndex names(keys, name);
  keys = {};
  auto path = [&](uint64_t a) { return input_path(input_dir, entries[a]); };
  for (const auto& [first, later] : names.repeats()) {
    findings.add(naming.fault, naming.finding(path(first / n), path(first % n), path(later / n),
                                              path(later % n), name(later)));
  }
}

}  // namespace

platform::Result<InputCheck> check_input(const std::string& input_dir,
                                         const std::vector<std::string>& entries) {
  Findings findings;
  IdSites ids;
  InputCheck result;
  result.digests.resize(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    check_entry(input_dir, entries, i, ids, result.digests, findings);
  }

  std::vector<std::string> strains;
  strains.reserve(entries.size());
  for (const std::string& entry : entries) strains.push_back(strain_name(entry));
  // Pairs of a repeated or broken strain name clash too; the names are the fault to report then.
  if (check_strain_names(input_dir, entries, strains, findings)) {
    check_name_lengths(input_dir, entries, strains, findings);
    check_pair_names(input_dir, entries, strains,
                     {false, Fault::SamePairing, pairing_file_name, notes::same_pairing_file},
                     findings);
    check_pair_names(input_dir, entries, strains,
                     {true, Fault::SameHitTable, hit_table_name, notes::same_hit_table}, findings);
  }
  if (!findings.empty()) return findings.refusal(input_dir);
  result.proteins = ids.ids.size();
  return result;
}

}  // namespace panrbh
