// Where the texts of the strain pairs live: the hit tables, the best-hit files and the pairing
// files (and, for the hit tables, the records that --resume checks). Per pair (the default):
// blastout/<A>.vs.<B>.out, filter1/<A>.vs.<B>.out and filter2/<A>_<B>.out, a file each. Packed
// (--layout packed): two packs per strain A under .panrbh/packs/ (see pack.h), hits/<A> with A's
// hit tables against every other strain and pairs/<A> with A's best-hit files and the pairing
// files that name A first. The texts are the same byte for byte either way.
//
// A stage writes the pairs of one strain and one kind as a row, in subject order; a packed row
// replaces the strain's pack in one step when it is finished, so a pack is always a finished one.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/pack.h"
#include "core/run_plan.h"
#include "platform/status.h"

namespace panrbh {

enum class PairKind { HitTable, BestHits, Pairing };

// Under the state folder: the packs of --layout packed.
inline constexpr const char* kPacksDir = "packs";

// How many files the per-pair layout makes for n strains: a hit table, a best-hit file and a
// search record per ordered pair, a pairing file per unordered pair.
size_t per_pair_file_count(size_t strains);

// A run with more per-pair files than this is told about --layout packed before its search.
inline constexpr size_t kManyFiles = 500000;

// The pairs of strain a of one kind as a stage writes them, in subject order.
class PairRow {
 public:
  virtual ~PairRow() = default;
  // The text of pair (a, b), with the record of how it was made (empty for none).
  virtual platform::Status put(size_t b, std::string_view text, std::string_view record = {}) = 0;
  // Keeps pair (a, b) as an earlier run left it (taken over by --resume); false when there is
  // nothing to keep.
  virtual bool keep(size_t b) = 0;
  // Puts the row in place. Pairs neither put nor kept are gone afterwards.
  virtual platform::Status finish() = 0;
};

class PairStore {
 public:
  using OnPiece = std::function<void(std::string_view)>;
  virtual ~PairStore() = default;
  virtual Layout layout() const = 0;

  // Hands the text of pair (a, b) to on_piece in pieces that end at LF, the last one (often
  // empty) included, as the line reader reads a file; the failure to find it, with nothing read.
  virtual platform::Status read(PairKind kind, size_t a, size_t b, const OnPiece& on_piece) = 0;
  // Packed: whether pair (a, b) is held, made with this record, and reads whole. Per pair: whether
  // its file is there (the records beside the per-pair files are checked where the tool jobs are
  // taken over, see finished_outputs.h).
  virtual bool holds(PairKind kind, size_t a, size_t b, std::string_view record) = 0;
  // A new row of strain a's pairs of kind: what the stage puts replaces what was there.
  virtual std::unique_ptr<PairRow> row(PairKind kind, size_t a) = 0;
  // Removes strain a's pairs of kind (all of its pack, packed).
  virtual void drop(PairKind kind, size_t a) = 0;
  // Where pair (a, b) is kept, for messages: its file, or its pack.
  virtual std::string where(PairKind kind, size_t a, size_t b) const = 0;
};

// The store of a layout, for the strains of a run (in strain order).
std::unique_ptr<PairStore> make_pair_store(Layout layout, std::vector<std::string> strains);

// The per-pair file of pair (a, b) of kind: blastout/<A>.vs.<B>.out, filter1/<A>.vs.<B>.out or
// filter2/<A>_<B>.out.
std::string per_pair_path(PairKind kind, std::string_view a, std::string_view b);
// .panrbh/packs/hits/<A> or .panrbh/packs/pairs/<A>.
std::string pack_path(PairKind kind, std::string_view strain);

// Hands the LF-ended pieces of text to on_piece, then the empty piece that ends the data.
void feed_pieces(std::string_view text, const PairStore::OnPiece& on_piece);

}  // namespace panrbh
