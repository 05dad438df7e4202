/*
 * Builds the names and paths of a run's files from strain and entry names, and cuts strain names
 * and protein IDs out of raw text. The functions keep no state and depend only on their arguments
 * and the constants of the header. Database paths go through an escaping step, while hit tables
 * and pairing files join the names they are given unchanged.
 */
#include "core/layout.h"

#include "platform/fs.h"

namespace panrbh {

std::string strain_name(std::string_view entry) {
  static constexpr std::string_view kSuffix = ".fasta";
  std::string out;
  out.reserve(entry.size());
  size_t pos = 0;
  while (true) {
    size_t hit = entry.find(kSuffix, pos);
    if (hit == std::string_view::npos) break;
    out.append(entry.substr(pos, hit - pos));
    // The search resumes after the removed suffix in the original text, so a suffix formed by the
    // joining stays: "x.fas.fastata" gives "x.fasta".
    pos = hit + kSuffix.size();
  }
  out.append(entry.substr(pos));
  return out;
}

std::vector<RunOutput> run_outputs(const std::string& regrouped_table_name) {
  std::vector<RunOutput> outputs = {{kPGTableName, RunOutput::Kind::Table},
                                    {regrouped_table_name, RunOutput::Kind::Table}};
  for (const char* name : kExtraOutputs) outputs.push_back({name, RunOutput::Kind::Extra});
  for (const char* name : kCoreTreeFiles) outputs.push_back({name, RunOutput::Kind::CoreTree});
  for (const char* name : kReportOutputs) outputs.push_back({name, RunOutput::Kind::Extra});
  return outputs;
}

std::string_view protein_id(std::string_view header) {
  // substr(1) throws on an empty string, so an empty header returns early; a blank right after the
  // first byte gives an empty ID.
  if (header.empty()) return header;
  std::string_view rest = header.substr(1);
  size_t end = rest.find_first_of(" \t");
  return end == std::string_view::npos ? rest : rest.substr(0, end);
}

std::string input_path(std::string_view input_dir, std::string_view entry) {
  return platform::join(input_dir, entry);
}

namespace {

// Takes an unsigned byte because a signed char of 0x80 or above would be negative and pass the <=
// 0x20 test, marking every UTF-8 name as special.
bool blast_special(unsigned char c) {
  return c <= 0x20 || c == 0x7f || c == '"';
}

}  // namespace

bool blast_splits(std::string_view text) {
  for (char c : text) {
    if (blast_special(static_cast<unsigned char>(c))) return true;
  }
  return false;
}

std::string_view blast_database_ending(std::string_view text) {
  for (std::string_view ending : {".pin", ".pal", ".nin", ".nal"}) {
    // The size test comes first: for a shorter text the subtraction would wrap and substr() would
    // throw.
    if (text.size() >= ending.size() && text.substr(text.size() - ending.size()) == ending) {
      return ending;
    }
  }
  return {};
}

std::string blast_name(std::string_view strain) {
  // '%' is tested apart because blast_splits() does not report it; left unescaped, a strain
  // "a%20b" would share its database name with "a b".
  if (!blast_splits(strain) && strain.find('%') == std::string_view::npos) {
    return std::string(strain);
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : strain) {
    auto byte = static_cast<unsigned char>(c);
    if (blast_special(byte) || byte == '%') {
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0xf]);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string db_path(std::string_view strain) {
  return platform::join(kDbDir, blast_name(strain));
}

std::string hit_table_name(std::string_view query, std::string_view subject) {
  std::string out(query);
  out += ".vs.";
  out += subject;
  out += ".out";
  return out;
}

std::string pairing_file_name(std::string_view a, std::string_view b) {
  std::string out(a);
  out += '_';
  out += b;
  out += ".out";
  return out;
}

}  // namespace panrbh
