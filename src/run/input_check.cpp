#include "run/input_check.h"

#include <array>
#include <string_view>
#include <unordered_map>

#include "core/layout.h"
#include "core/line_reader.h"
#include "platform/fs.h"

namespace panrbh {

namespace {

enum class Fault {
  NotFile,
  Unreadable,
  NoRecord,
  SequenceFirst,
  EmptyId,
  RepeatedId,
  SameStrain,
  SamePairing,
  kCount
};

const char* advice(Fault fault) {
  switch (fault) {
    case Fault::NotFile:
    case Fault::Unreadable:
      return "Keep only readable protein FASTA files, one per strain, in the input folder; move "
             "folders and other entries elsewhere.";
    case Fault::NoRecord:
      return "Remove empty and non-FASTA files from the input folder: a strain file holds "
             "records that each start with a header line \">ID description\".";
    case Fault::SequenceFirst:
      return "Start every strain file with a header line \">ID description\".";
    case Fault::EmptyId:
      return "Give every protein an ID right after the '>', ended by a space or a tab.";
    case Fault::RepeatedId:
      return "Make every protein ID unique within and across the strain files, for example by "
             "putting the strain name in front of it.";
    case Fault::SameStrain:
      return "Rename one of the two files: a strain's name is its file name with every "
             "\".fasta\" removed, and no two strains may share one.";
    case Fault::SamePairing:
      return "Rename strains so that no two pairs of strain names joined by '_' give the same "
             "text (an '_' inside a strain name can cause this).";
    case Fault::kCount:
      break;
  }
  return "";
}

class Findings {
 public:
  void add(Fault fault, std::string text) {
    ++total_;
    seen_[static_cast<size_t>(fault)] = true;
    if (shown_.size() < kShownInputProblems) shown_.push_back(std::move(text));
  }
  bool empty() const { return total_ == 0; }

  std::string refusal(const std::string& input_dir) const {
    std::string out = "panrbh: the input folder " + input_dir + " cannot be used (" +
                      std::to_string(total_) + (total_ == 1 ? " problem" : " problems") +
                      "); nothing was created.";
    for (const std::string& line : shown_) out += "\n  " + line;
    if (total_ > shown_.size()) {
      out += "\n  ... and " + std::to_string(total_ - shown_.size()) + " more";
    }
    out += "\nWhat to do:";
    for (size_t f = 0; f < seen_.size(); ++f) {
      if (seen_[f]) out += std::string("\n  ") + advice(static_cast<Fault>(f));
    }
    return out;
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

std::string at_line(const std::string& path, size_t line) {
  return path + " line " + std::to_string(line);
}

bool holds_residue(std::string_view trimmed) {
  return trimmed.find_first_not_of(" \t") != std::string_view::npos;
}

void check_entry(const std::string& input_dir, const std::vector<std::string>& entries,
                 size_t index, std::unordered_map<std::string, Site>& ids, Findings& findings) {
  const std::string path = input_path(input_dir, entries[index]);
  switch (platform::entry_kind(path)) {
    case platform::EntryKind::Regular:
      break;
    case platform::EntryKind::Directory:
      findings.add(Fault::NotFile, path + ": is a folder, not a strain file");
      return;
    case platform::EntryKind::Other:
      findings.add(Fault::NotFile, path + ": is not a regular file");
      return;
    case platform::EntryKind::Missing:
      break;  // the open below says why
  }
  size_t line = 0;
  size_t first_sequence_line = 0;  // a sequence line before any header line
  bool header_seen = false;
  platform::Status opened = read_pieces(path, [&](std::string_view piece) {
    if (piece.empty()) return;
    ++line;
    std::string_view trimmed = seqTrim(piece);
    if (!is_header_line(trimmed)) {
      if (!header_seen && first_sequence_line == 0 && holds_residue(trimmed)) {
        first_sequence_line = line;
      }
      return;
    }
    if (!header_seen && first_sequence_line != 0) {
      findings.add(Fault::SequenceFirst, at_line(path, first_sequence_line) +
                                             ": sequence line before the first header line");
    }
    header_seen = true;
    std::string_view id = protein_id(trimmed);
    if (id.empty()) {
      findings.add(Fault::EmptyId, at_line(path, line) +
                                       ": empty protein ID (nothing between '>' and the first "
                                       "space or tab)");
      return;
    }
    auto [it, fresh] = ids.try_emplace(std::string(id), Site{index, line});
    if (!fresh) {
      findings.add(Fault::RepeatedId,
                   at_line(path, line) + ": protein ID \"" + std::string(id) + "\" repeats " +
                       at_line(input_path(input_dir, entries[it->second.entry]), it->second.line));
    }
  });
  if (!opened.ok()) {
    findings.add(Fault::Unreadable, platform::describe("cannot read", path, opened.code()));
    return;
  }
  if (!header_seen) {
    findings.add(Fault::NoRecord, path + ": holds no protein record (no header line with '>')");
  }
}

// Two entries with one strain name would build into one database and fill two columns alike.
bool check_strain_names(const std::string& input_dir, const std::vector<std::string>& entries,
                        const std::vector<std::string>& strains, Findings& findings) {
  std::unordered_map<std::string, size_t> first;
  bool clash = false;
  for (size_t i = 0; i < strains.size(); ++i) {
    auto [it, fresh] = first.try_emplace(strains[i], i);
    if (fresh) continue;
    clash = true;
    findings.add(Fault::SameStrain, input_path(input_dir, entries[it->second]) + " and " +
                                        input_path(input_dir, entries[i]) +
                                        ": both give the strain name \"" + strains[i] + "\"");
  }
  return !clash;
}

// Two strain pairs with one pairing-file name would overwrite each other's pairs.
void check_pairing_names(const std::string& input_dir, const std::vector<std::string>& entries,
                         const std::vector<std::string>& strains, Findings& findings) {
  std::unordered_map<std::string, std::pair<size_t, size_t>> first;
  auto pair_text = [&](size_t a, size_t b) {
    return input_path(input_dir, entries[a]) + " + " + input_path(input_dir, entries[b]);
  };
  for (size_t i = 0; i < strains.size(); ++i) {
    for (size_t j = i + 1; j < strains.size(); ++j) {
      std::string name = pairing_file_name(strains[i], strains[j]);
      auto [it, fresh] = first.try_emplace(name, i, j);
      if (fresh) continue;
      findings.add(Fault::SamePairing,
                   pair_text(it->second.first, it->second.second) + " and " + pair_text(i, j) +
                       ": both strain pairs give the pairing file name \"" + name + "\"");
    }
  }
}

}  // namespace

std::string check_input(const std::string& input_dir, const std::vector<std::string>& entries) {
  Findings findings;
  std::unordered_map<std::string, Site> ids;
  for (size_t i = 0; i < entries.size(); ++i) check_entry(input_dir, entries, i, ids, findings);

  std::vector<std::string> strains;
  strains.reserve(entries.size());
  for (const std::string& entry : entries) strains.push_back(strain_name(entry));
  // Pairs of a repeated strain name clash too; the strain names are the fault to report then.
  if (check_strain_names(input_dir, entries, strains, findings)) {
    check_pairing_names(input_dir, entries, strains, findings);
  }
  return findings.empty() ? std::string() : findings.refusal(input_dir);
}

}  // namespace panrbh
