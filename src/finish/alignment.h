// Protein alignments of the core groups: the input written for the aligner, its FASTA output read
// back, and the concatenation of all groups into one alignment with a record per strain.
//
// Strain names may hold blanks, quotes and other characters that aligners and tree programs mangle
// in FASTA headers, so the tools only ever see generated names: s0, s1, ... in the order the
// sequences were written. The records are mapped back to strains by that number.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace panrbh {

struct FastaRecord {
  std::string name;      // the header line after '>', without trailing blanks
  std::string sequence;  // the following lines joined, blanks removed
};

// Reads FASTA text: records in file order, sequences spread over any number of lines (blank lines
// are skipped, a final "\r" is dropped). Returns an empty text on success, else what is wrong
// (text before the first header, no record at all).
std::string parse_fasta(std::string_view text, std::vector<FastaRecord>& records);

// Appends sequence to out in lines of at most `width` characters, each ended by "\n"; nothing for
// an empty sequence.
void append_wrapped(std::string& out, std::string_view sequence, size_t width = 60);

// "s<index>", the name a tool sees for the index-th sequence, and the way back: the index, or no
// value for any other text (leading zeros, signs and blanks are not accepted).
std::string safe_name(size_t index);
std::optional<size_t> safe_index(std::string_view name);

// The aligner's input for one group: ">s<i>" and the i-th sequence, 60 residues a line. A final
// '*' (the stop some translators write) is left out; every other character is passed unchanged.
std::string alignment_input(const std::vector<std::string>& sequences);

// One aligned group: row i belongs to strain strains[i]; every row has the same width.
struct AlignedGroup {
  std::vector<size_t> strains;
  std::vector<std::string> rows;
  size_t width() const { return rows.empty() ? 0 : rows.front().size(); }
};

// Reads the aligner's output for a group written by alignment_input, whose i-th sequence belongs
// to strains[i]. The records may come in any order; each of s0 .. s<n-1> must be there exactly
// once, with rows of one width. Returns an empty text on success, else what is wrong.
std::string read_aligned_group(std::string_view text, const std::vector<size_t>& strains,
                               AlignedGroup& group);

// The concatenated alignment: one row per strain 0 .. strain_count-1, the groups' rows joined in
// the order given. A strain absent from a group gets gaps ('-') of that group's width.
std::vector<std::string> concatenate_alignment(const std::vector<AlignedGroup>& groups,
                                               size_t strain_count);

// FASTA text with one record per row: ">" + names[i], the row 60 columns a line. names and rows
// have the same size.
std::string alignment_fasta(const std::vector<std::string>& names,
                            const std::vector<std::string>& rows);

// s0 .. s<count-1>: the names under which the tree program gets the concatenated alignment.
std::vector<std::string> safe_names(size_t count);

}  // namespace panrbh
