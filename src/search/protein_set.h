// Every strain's proteins as the MMseqs2 search holds them, at a few dozen bytes a protein beside
// its ID: the IDs in one arena, and each sequence once however many proteins carry it letter for
// letter (strains of one species share most of theirs), so that a run of a thousand strains of
// thousands of proteins keeps its proteins in a few hundred megabytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/protein_ids.h"
#include "platform/status.h"

namespace panrbh {

// Strain after strain in run order, each strain's proteins in file order; protein k (from 0) is
// protein k + 1 of the numbered FASTA MMseqs2 searches.
class ProteinSet {
 public:
  // The spelling of a protein without a sequence.
  static constexpr uint32_t kNoSequence = UINT32_MAX;

  size_t size() const { return strain_.size(); }
  size_t strain_count() const { return residues_.size(); }

  // As the run reads it from the header line.
  std::string_view id(size_t k) const {
    return std::string_view(ids_).substr(id_start_[k], id_start_[k + 1] - id_start_[k]);
  }
  uint32_t strain(size_t k) const { return strain_[k]; }
  // Its place in its strain file, from 0.
  uint32_t ordinal(size_t k) const { return static_cast<uint32_t>(k - first_[strain_[k]]); }
  // The trimmed sequence lines, joined, as the strain file spells them; empty for none.
  std::string_view sequence(size_t k) const {
    return spelling_[k] == kNoSequence ? std::string_view() : spellings_.text(spelling_[k]);
  }
  size_t length(size_t k) const { return sequence(k).size(); }

  // The distinct spellings of the sequences (the same letters, case included), numbered in the
  // order their first protein comes; a protein's, or kNoSequence.
  uint32_t spelling(size_t k) const { return spelling_[k]; }
  uint32_t spelling_count() const { return spellings_.size(); }
  std::string_view spelling_text(uint32_t s) const { return spellings_.text(s); }

  // Strain s holds proteins first(s) .. first(s + 1) - 1.
  size_t first(size_t s) const { return first_[s]; }
  // The length of all the sequences of strain s.
  int64_t residues(size_t s) const { return residues_[s]; }
  int64_t total_residues() const { return total_residues_; }

 private:
  friend class ProteinSetBuilder;

  std::string ids_;
  std::vector<uint64_t> id_start_{0};  // protein k's ID: ids_[id_start_[k] .. id_start_[k + 1])
  std::vector<uint32_t> strain_;
  std::vector<uint32_t> spelling_;
  IdTable spellings_;
  std::vector<size_t> first_;  // one more than strains once taken
  std::vector<int64_t> residues_;
  int64_t total_residues_ = 0;
};

// Reads strain files into a ProteinSet, piece by piece as the line reader hands them over, by
// the run's own rules: a line holding '>' is a header; the rest of its non-empty lines are
// sequence.
class ProteinSetBuilder {
 public:
  void piece(std::string_view piece);
  // Ends the current strain file; the next piece belongs to the next strain.
  void end_strain();
  ProteinSet take();

 private:
  // Files the open protein's sequence under its spelling.
  void close_protein();

  ProteinSet set_;
  std::string sequence_;  // of the open protein
  bool open_protein_ = false;
  bool open_strain_ = false;
};

// The FASTA MMseqs2 searches: ">N" and the sequence on one line, for every protein with a
// sequence (blastp finds nothing for an empty one either), handed to write in blocks of about
// block bytes, so that it is never held whole.
void numbered_fasta(const ProteinSet& set, const std::function<void(std::string_view)>& write,
                    size_t block = size_t{1} << 20);
std::string numbered_fasta(const ProteinSet& set);
// Writes it to path, through a temporary file beside it that takes path's name once whole.
platform::Status write_numbered_fasta(const ProteinSet& set, const std::string& path);

}  // namespace panrbh
