// Names of the run folder's files and folders, and the naming rules shared by every stage.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace panrbh {

inline constexpr const char* kPGTableName = "PG.tab.txt";
// The extra outputs derived from the regrouped table, for downstream tools.
inline constexpr const char* kPresenceAbsenceCsv = "gene_presence_absence.csv";
inline constexpr const char* kPresenceAbsenceRtab = "gene_presence_absence.Rtab";
inline constexpr const char* kSummaryStatistics = "summary_statistics.txt";
inline constexpr const char* kFrequencyPlot = "pangenome_frequency.svg";
inline constexpr const char* kAccumulationPlot = "pangenome_accumulation.svg";
inline constexpr const char* kReferenceFasta = "pan_genome_reference.fa";
inline constexpr const char* kExtraOutputs[] = {kPresenceAbsenceCsv, kPresenceAbsenceRtab,
                                                kSummaryStatistics,  kFrequencyPlot,
                                                kAccumulationPlot,   kReferenceFasta};
// The files of --core-tree, made from the regrouped table's core groups.
inline constexpr const char* kCoreAlignmentFile = "core_gene_alignment.aln";
inline constexpr const char* kCoreTreeFile = "core_gene_tree.newick";
inline constexpr const char* kCoreTreePicture = "core_gene_tree.svg";
inline constexpr const char* kCoreTreeFiles[] = {kCoreAlignmentFile, kCoreTreeFile,
                                                 kCoreTreePicture};

// The presence/absence matrix beside the core-genome tree, and the run's page that shows it with
// the other figures and the summary; made last, from everything above (not with --no-extras).
inline constexpr const char* kMatrixPicture = "pangenome_matrix.svg";
inline constexpr const char* kReportPage = "report.html";
inline constexpr const char* kReportOutputs[] = {kMatrixPicture, kReportPage};

// A file a run leaves in the run folder.
struct RunOutput {
  enum class Kind { Table, Extra, CoreTree };
  std::string name;
  Kind kind;
};
// Every file a run with this regrouped table can leave in the run folder, and so every one that an
// earlier run may have left there: the pan-genome table, the regrouped table, the extra outputs,
// the tree files and the page with its matrix, in that order.
std::vector<RunOutput> run_outputs(const std::string& regrouped_table_name);
inline constexpr const char* kDbDir = "db";
inline constexpr const char* kBlastoutDir = "blastout";
inline constexpr const char* kFilter1Dir = "filter1";
inline constexpr const char* kFilter2Dir = "filter2";

// The longest file name the common file systems take, in bytes.
inline constexpr size_t kMaxFileName = 255;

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
// The ending ".pin", ".pal", ".nin" or ".nal" when text ends in one, else empty: BLAST+ takes it
// for the ending of a database file's name and cuts it off a database name, so a database named
// so is not found.
std::string_view blast_database_ending(std::string_view text);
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
