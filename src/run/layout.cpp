/*
 * Derives strain names from folder entries and protein IDs from header lines, and composes the
 * run's file names and paths from them. Nothing here touches the disk or tests a name, so callers
 * bring names already checked.
 */
#include "run/layout.h"

#include "platform/fs.h"

namespace panrbh {

// Every ".fasta" goes, not just the last: "a.fasta.b.fasta" gives "a.b". What a removal joins
// together is not searched again.
std::string strain_name(std::string_view entry) {
  static constexpr std::string_view kSuffix = ".fasta";
  std::string out;
  out.reserve(entry.size());
  size_t pos = 0;
  while (true) {
    size_t hit = entry.find(kSuffix, pos);
    if (hit == std::string_view::npos) break;
    out.append(entry.substr(pos, hit - pos));
    pos = hit + kSuffix.size();
  }
  out.append(entry.substr(pos));
  return out;
}

// The first byte is dropped whatever it is, so "> p1" gives an empty ID. The view points into the
// header's storage.
std::string_view protein_id(std::string_view header) {
  if (header.empty()) return header;
  std::string_view rest = header.substr(1);
  size_t end = rest.find_first_of(" \t");
  return end == std::string_view::npos ? rest : rest.substr(0, end);
}

std::string input_path(std::string_view input_dir, std::string_view entry) {
  return platform::join(input_dir, entry);
}

std::string db_path(std::string_view strain) {
  return platform::join(kDbDir, strain);
}

std::string hit_table_name(std::string_view query, std::string_view subject) {
  std::string out(query);
  out += ".vs.";
  out += subject;
  out += ".out";
  return out;
}

// The join is not unique: "a_b" with "c" and "a" with "b_c" both give "a_b_c.out".
std::string pairing_file_name(std::string_view a, std::string_view b) {
  std::string out(a);
  out += '_';
  out += b;
  out += ".out";
  return out;
}

std::string regrouped_table_path(std::string_view identity_text, std::string_view coverage_text) {
  std::string name = "PG_";
  name += identity_text;
  name += '_';
  name += coverage_text;
  name += ".txt";
  return platform::join(".", name);
}

}  // namespace panrbh
