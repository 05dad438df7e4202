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

#include "platform/status.h"

namespace panrbh {

struct FastaRecord {
  std::string name;      // the header line after '>', without trailing blanks
  std::string sequence;  // the following lines joined, blanks removed
};

// Reads FASTA text: records in file order, sequences spread over any number of lines (blank lines
// are skipped, a final "\r" is dropped). Fails with what is wrong: text before the first header,
// no record at all.
platform::Result<std::vector<FastaRecord>> parse_fasta(std::string_view text);

// "s<index>", the name a tool sees for the index-th sequence, and the way back: the index, or no
// value for any other text (leading zeros, signs and blanks are not accepted).
std::string safe_name(size_t index);
std::optional<size_t> safe_index(std::string_view name);

// A protein as the aligner gets it: a final '*' (the stop some translators write) left out, and
// every other character that is no ASCII letter (a stop inside, '-', '.') written as 'X', since
// aligners drop such characters or take them for gaps. Letters pass unchanged.
std::string aligner_protein(std::string_view sequence);

// The aligner's input for one group: ">s<i>" and the i-th sequence as aligner_protein gives it,
// 60 residues a line.
std::string alignment_input(const std::vector<std::string>& sequences);

// One aligned group: row i belongs to strain strains[i]; every row has the same width.
struct AlignedGroup {
  std::vector<size_t> strains;
  std::vector<std::string> rows;
  size_t width() const { return rows.empty() ? 0 : rows.front().size(); }
};

// Reads the aligner's output for a group written by alignment_input from `proteins`, whose i-th
// sequence belongs to strains[i] and is called names[i] in messages. The records may come in any
// order; each of s0 .. s<n-1> must be there exactly once, the rows must have one width, and each
// row with its gaps ('-') taken out must be its protein as the aligner got it, case aside. A
// failure says what is wrong.
platform::Result<AlignedGroup> read_aligned_group(std::string_view text,
                                                  const std::vector<size_t>& strains,
                                                  const std::vector<std::string>& proteins,
                                                  const std::vector<std::string>& names);

// The joined alignment's columns where the strains differ: those holding two or more residues
// that differ (case aside); gaps do not count. The others weigh alike on every tree.
std::vector<size_t> variable_columns(const std::vector<std::string>& rows);

// The rows cut down to the given columns.
std::vector<std::string> columns_of(const std::vector<std::string>& rows,
                                    const std::vector<size_t>& columns);

// Joins a group to the concatenated alignment, one row per strain (rows[s] for strain s): each
// strain's row of the group is appended to its own, and a strain absent from the group gets gaps
// ('-') of the group's width. Groups are joined one at a time as they are read, so that no more
// than one is held beside the joined rows.
void join_group(std::vector<std::string>& rows, const AlignedGroup& group);

// FASTA text with one record per row: ">" + names[i], the row 60 columns a line. names and rows
// have the same size.
std::string alignment_fasta(const std::vector<std::string>& names,
                            const std::vector<std::string>& rows);

// s0 .. s<count-1>: the names under which the tree program gets the concatenated alignment.
std::vector<std::string> safe_names(size_t count);

}  // namespace panrbh
