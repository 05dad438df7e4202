/*
 * Turns strain files, fed piece by piece, into one ProteinSet and writes that set out as numbered
 * FASTA. A header opens a protein, whose residues gather in sequence_ until the next header,
 * end_strain() or take() interns them. end_strain() has to come between two files, or their
 * proteins join one strain; take() leaves the builder empty for another set.
 */
#include "search/protein_set.h"

#include <numeric>

#include "core/layout.h"
#include "core/line_reader.h"
#include "platform/file.h"
#include "platform/fs.h"

namespace panrbh {

void ProteinSetBuilder::close_protein() {
  if (!open_protein_) return;
  set_.spelling_.back() =
      sequence_.empty() ? ProteinSet::kNoSequence : set_.spellings_.intern(sequence_);
  sequence_.clear();
  open_protein_ = false;
}

void ProteinSetBuilder::piece(std::string_view piece) {
  if (!open_strain_) {
    set_.first_.push_back(set_.size());
    set_.residues_.push_back(0);
    open_strain_ = true;
  }
  std::string_view line = seqTrim(piece);
  if (is_header_line(line)) {
    close_protein();
    set_.ids_.append(protein_id(line));
    set_.id_start_.push_back(set_.ids_.size());
    set_.strain_.push_back(static_cast<uint32_t>(set_.residues_.size() - 1));
    set_.spelling_.push_back(ProteinSet::kNoSequence);
    open_protein_ = true;
  } else if (!line.empty() && open_protein_) {
    // The input check refuses sequence lines before a file's first header.
    sequence_.append(line);
    set_.residues_.back() += static_cast<int64_t>(line.size());
  }
}

void ProteinSetBuilder::end_strain() {
  // A file that gave no piece still gets its entry in first_ and residues_, so later strains keep
  // their index.
  if (!open_strain_) piece({});
  close_protein();
  open_strain_ = false;
}

ProteinSet ProteinSetBuilder::take() {
  close_protein();
  ProteinSet out = std::move(set_);
  // The closing entry makes first(s + 1) valid for the last strain: strains of 3 and 2 proteins
  // give 0, 3, 5.
  out.first_.push_back(out.size());
  out.total_residues_ = std::accumulate(out.residues_.begin(), out.residues_.end(), int64_t{0});
  set_ = ProteinSet();
  sequence_.clear();
  open_strain_ = false;
  return out;
}

void numbered_fasta(const ProteinSet& set, const std::function<void(std::string_view)>& write,
                    size_t block) {
  std::string out;
  for (size_t k = 0; k < set.size(); ++k) {
    const std::string_view seq = set.sequence(k);
    if (seq.empty()) continue;
    out += '>';
    // Skipped proteins still use up a number: if the second has no sequence, the headers run 1, 3,
    // and N - 1 stays the index in the set.
    out += std::to_string(k + 1);
    out += '\n';
    out += seq;
    out += '\n';
    if (out.size() >= block) {
      write(out);
      out.clear();
    }
  }
  if (!out.empty()) write(out);
}

std::string numbered_fasta(const ProteinSet& set) {
  std::string out;
  numbered_fasta(set, [&](std::string_view block) { out += block; });
  return out;
}

platform::Status write_numbered_fasta(const ProteinSet& set, const std::string& path) {
  const std::string temp = path + ".partial";
  platform::OutputFile out;
  platform::Status st = out.create(temp);
  if (st.ok()) {
    numbered_fasta(set, [&](std::string_view block) {
      if (st.ok()) st = out.write(block);
    });
  }
  // Closing can fail too, so it comes before the rename; an error from an earlier step is kept
  // over its status.
  if (platform::Status closed = out.close(); st.ok()) st = closed;
  if (st.ok()) st = platform::rename_file(temp, path);
  if (!st.ok()) static_cast<void>(platform::remove_file(temp));
  return st;
}

}  // namespace panrbh
