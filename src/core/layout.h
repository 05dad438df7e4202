// Names of the run folder's files and folders, and the naming rules shared by every stage.
#pragma once

#include <string>
#include <string_view>

namespace panrbh {

inline constexpr const char* kPGTableName = "PG.tab.txt";
inline constexpr const char* kDbDir = "db";
inline constexpr const char* kBlastoutDir = "blastout";
inline constexpr const char* kFilter1Dir = "filter1";
inline constexpr const char* kFilter2Dir = "filter2";

// The entry name with every ".fasta" removed, in one left-to-right pass: A.fasta gives A,
// x.fasta.fasta gives x, B.faa stays B.faa.
std::string strain_name(std::string_view entry);

// The protein ID of a header line (already trimmed of CR and LF): the line without its first
// byte, up to the first space or tab. BLAST ends its IDs at either, so the tables must too.
std::string_view protein_id(std::string_view header);

// A trimmed line is a header line when it holds '>' anywhere.
inline bool is_header_line(std::string_view trimmed) {
  return trimmed.find('>') != std::string_view::npos;
}

// Input entry path: the input folder, a separator and the entry name, by plain concatenation.
std::string input_path(std::string_view input_dir, std::string_view entry);
// True when BLAST+ would not take text whole as the value of -in, -out (makeblastdb) or -db:
// the tools split those values at blanks and other control bytes, treat a double quote as their
// own quoting, and makeblastdb refuses a database name that holds a blank.
bool blast_splits(std::string_view text);
// The strain name as a database name BLAST+ takes whole: a blank, a control byte, a double quote
// and the escape byte '%' itself become '%' and two hex digits ("a b" -> "a%20b", "5%" -> "5%25");
// names without such bytes are unchanged. Distinct strain names give distinct database names.
std::string blast_name(std::string_view strain);
// db/<blast_name(strain)>
std::string db_path(std::string_view strain);
// <query>.vs.<subject>.out, the name of a hit table and of its best-hit file
std::string hit_table_name(std::string_view query, std::string_view subject);
// <a>_<b>.out, the name of the pairing file of strains a and b
std::string pairing_file_name(std::string_view a, std::string_view b);

}  // namespace panrbh
