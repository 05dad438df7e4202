/*
 * Keeps the texts of strain pairs behind one interface, either as a file per pair or as entries of
 * a strain's pack. Packed reads go through a cache of pack readers guarded by a mutex. A packed
 * row takes the old reader from that cache, writes a whole new pack, and on finish commits it and
 * drops the cached reader so that the next read opens the new pack. Best-hit entries may be
 * compressed against a hit table, so reading them can need the very table they were written with.
 */
#include "core/pair_store.h"

#include "core/finished_outputs.h"
#include "core/layout.h"
#include "core/line_reader.h"
#include "platform/fs.h"

namespace panrbh {

namespace {

// The pack file a kind lives in, and its name for the kind inside the pack. The best-hit files
// and the pairing files share a pack: the pairing rewrites it after the filter, the grouping after
// the pairing, so each keeps the kinds before its own.
const char* pack_folder(PairKind kind) {
  return kind == PairKind::HitTable ? "hits" : "pairs";
}

// These names are also the entry kinds inside the packs, so changing one of the folder constants
// would leave the entries of existing packs unfound.
const char* kind_name(PairKind kind) {
  switch (kind) {
    case PairKind::HitTable:
      return kBlastoutDir;
    case PairKind::BestHits:
      return kFilter1Dir;
    case PairKind::Pairing:
      return kFilter2Dir;
  }
  return "";
}

std::string packs_dir() {
  return platform::join(kStateDir, kPacksDir);
}

class PerPairRow : public PairRow {
 public:
  PerPairRow(PairKind kind, const std::vector<std::string>& strains, size_t a)
      : kind_(kind), strains_(strains), a_(a) {}
  platform::Status put(size_t b, std::string_view text, std::string_view) override {
    return platform::replace_file(per_pair_path(kind_, strains_[a_], strains_[b]), text);
  }
  bool keep(size_t b) override {
    return platform::entry_kind(per_pair_path(kind_, strains_[a_], strains_[b])) ==
           platform::EntryKind::Regular;
  }
  platform::Status finish() override { return {}; }

 private:
  PairKind kind_;
  // Refers to the vector of the store that made the row, so the row must not outlive the store.
  const std::vector<std::string>& strains_;
  size_t a_;
};

class PerPairStore : public PairStore {
 public:
  explicit PerPairStore(std::vector<std::string> strains) : strains_(std::move(strains)) {}
  Layout layout() const override { return Layout::PerPair; }
  platform::Status read(PairKind kind, size_t a, size_t b, const OnPiece& on_piece) override {
    return read_pieces(where(kind, a, b), on_piece);
  }
  bool holds(PairKind kind, size_t a, size_t b, std::string_view) override {
    return platform::entry_kind(where(kind, a, b)) == platform::EntryKind::Regular;
  }
  std::unique_ptr<PairRow> row(PairKind kind, size_t a) override {
    return std::make_unique<PerPairRow>(kind, strains_, a);
  }
  void drop(PairKind kind, size_t a) override {
    for (size_t b = 0; b < strains_.size(); ++b) {
      if (b != a) static_cast<void>(platform::remove_file(where(kind, a, b)));
    }
  }
  std::string where(PairKind kind, size_t a, size_t b) const override {
    return per_pair_path(kind, strains_[a], strains_[b]);
  }

 private:
  std::vector<std::string> strains_;
};

class PackedStore;

class PackedRow : public PairRow {
 public:
  PackedRow(PackedStore& store, PairKind kind, size_t a);
  ~PackedRow() override;
  platform::Status put(size_t b, std::string_view text, std::string_view record) override;
  bool keep(size_t b) override;
  platform::Status finish() override;

 private:
  PackedStore& store_;
  PairKind kind_;
  size_t a_;
  // The pack as it was when the row began; the shared pointer keeps it usable for keep() even
  // after the store has dropped it from its cache.
  std::shared_ptr<const PackReader> old_;
  PackWriter out_;
  // The first failure met in the constructor, which cannot return one: put() and finish() hand it
  // back and keep() answers false.
  platform::Status opened_;
};

class PackedStore : public PairStore {
 public:
  explicit PackedStore(std::vector<std::string> strains) : strains_(std::move(strains)) {
    // What a run killed while it wrote a pack left of it.
    for (PairKind kind : {PairKind::HitTable, PairKind::BestHits}) {
      // Two kinds cover both folders, since Pairing shares that of BestHits. The ".new" ending
      // must match the temporary name that PackedRow builds.
      platform::remove_flat_dir(
          platform::join(packs_dir(), std::string(pack_folder(kind)) + ".new"));
    }
  }
  Layout layout() const override { return Layout::Packed; }

  platform::Status read(PairKind kind, size_t a, size_t b, const OnPiece& on_piece) override {
    std::shared_ptr<const PackReader> pack = reader(kind, a);
    const PackEntry* entry = pack->find(kind_name(kind), strains_[b]);
    if (entry == nullptr) {
      return platform::Status::failure(pack->path() + ": holds no " +
                                       per_pair_path(kind, strains_[a], strains_[b]));
    }
    // The text is complete and checked before the first piece goes out, so a failure leaves
    // on_piece uncalled.
    platform::Result<std::string> text = read_entry(kind, a, b, *pack, *entry);
    if (!text.ok()) return text.status();
    feed_pieces(*text, on_piece);
    return {};
  }

  // A best-hit file is compressed against its hit table, whose lines it repeats: the entry's
  // record names the stored bytes of the table it needs.
  platform::Result<std::string> read_entry(PairKind kind, size_t a, size_t b,
                                           const PackReader& pack, const PackEntry& entry) {
    platform::Result<PackStored> st = pack.stored(entry);
    if (!st.ok()) return st.status();
    if (st->header.codec != "zstd-prefix") return pack.decode(entry, *st);
    if (kind != PairKind::BestHits) {
      return platform::Status::failure(pack.path() + ": an entry of " + kind_name(kind) +
                                       " cannot be compressed against another");
    }
    // For such an entry the record field holds the digest of the table's stored bytes, not that of
    // a record text, so a table stored with other bytes since then is refused.
    platform::Result<HitTableText> table = hit_table_of(a, b, st->header.record);
    if (!table.ok()) return table.status();
    return pack.decode(entry, *st, table->text);
  }

  struct HitTableText {
    std::string text;
    std::string stored_digest;  // of its entry's stored bytes
  };
  // Hit table (a, b), when its stored bytes have the digest stored (empty: any).
  platform::Result<HitTableText> hit_table_of(size_t a, size_t b, std::string_view stored) {
    std::shared_ptr<const PackReader> hits = reader(PairKind::HitTable, a);
    const PackEntry* entry = hits->find(kind_name(PairKind::HitTable), strains_[b]);
    platform::Result<PackStored> st =
        entry == nullptr ? platform::Status::failure("none") : hits->stored(*entry);
    // A missing entry was turned into a failed result above, so past this test both entry and st
    // can be used. put() passes an empty digest and takes whichever table is there.
    if (!st.ok() || (!stored.empty() && st->header.stored_digest != stored)) {
      return platform::Status::failure(hits->path() + ": holds not the hit table " +
                                       per_pair_path(PairKind::HitTable, strains_[a], strains_[b]) +
                                       " that its best hits were compressed against");
    }
    platform::Result<std::string> text = hits->decode(*entry, *st);
    if (!text.ok()) return text.status();
    return HitTableText{std::move(*text), st->header.stored_digest};
  }

  bool holds(PairKind kind, size_t a, size_t b, std::string_view record) override {
    std::shared_ptr<const PackReader> pack = reader(kind, a);
    const PackEntry* entry = pack->find(kind_name(kind), strains_[b]);
    if (entry == nullptr) return false;
    platform::Result<PackStored> st = pack->stored(*entry);
    // The cheap comparison of digests comes before the decompression, which shows that the text
    // reads whole.
    return st.ok() && st->header.record == record_digest(record) && pack->decode(*entry, *st).ok();
  }

  std::unique_ptr<PairRow> row(PairKind kind, size_t a) override {
    return std::make_unique<PackedRow>(*this, kind, a);
  }

  void drop(PairKind kind, size_t a) override {
    // The file goes before the cached reader: the other way round, a thread asking in between
    // could cache the old pack again.
    static_cast<void>(platform::remove_file(pack_path(kind, strains_[a])));
    forget(kind, a);
  }

  std::string where(PairKind kind, size_t a, size_t) const override {
    return pack_path(kind, strains_[a]);
  }

  // The pack of strain a that holds kind, read once and kept until it is replaced. Jobs on other
  // threads read the packs of other strains at the same time.
  std::shared_ptr<const PackReader> reader(PairKind kind, size_t a) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Keyed by folder, not kind, so that BestHits and Pairing share one reader and forgetting
    // either forgets both.
    std::shared_ptr<const PackReader>& slot = readers_[{pack_folder(kind), a}];
    if (!slot) {
      auto pack = std::make_shared<PackReader>();
      // A failed open still caches the empty reader, so callers get no null pointer and simply
      // find no entry. A pack put in place later is seen only after forget().
      static_cast<void>(pack->open(pack_path(kind, strains_[a])));
      slot = std::move(pack);
    }
    return slot;
  }

  void forget(PairKind kind, size_t a) {
    std::lock_guard<std::mutex> lock(mutex_);
    readers_.erase({pack_folder(kind), a});
  }

  const std::string& strain(size_t i) const { return strains_[i]; }

 private:
  std::vector<std::string> strains_;
  std::mutex mutex_;
  std::map<std::pair<std::string, size_t>, std::shared_ptr<const PackReader>> readers_;
};

PackedRow::PackedRow(PackedStore& store, PairKind kind, size_t a)
    : store_(store), kind_(kind), a_(a), old_(store.reader(kind, a)) {
  const std::string path = pack_path(kind, store.strain(a));
  // Unfinished packs lie in a sibling folder, apart from the finished ones: hits/A is written as
  // hits.new/A.
  const std::string temp = platform::join(platform::parent(path) + ".new", store.strain(a));
  opened_ = platform::make_dirs(platform::parent(path));
  if (opened_.ok()) opened_ = platform::make_dirs(platform::parent(temp));
  if (opened_.ok()) opened_ = out_.open(path, temp);
  // The kinds before this one in the same pack stay (the best-hit files under the pairing files).
  for (const PackEntry& entry : old_->entries()) {
    if (!opened_.ok()) break;
    // Only a Pairing row carries entries over by itself. A BestHits row leaves the old pairing
    // entries out, so they are gone once it is finished. A failed copy ends the loop and keeps
    // finish() from committing.
    if (kind_ == PairKind::Pairing && entry.kind == kind_name(PairKind::BestHits)) {
      opened_ = out_.copy(*old_, entry);
    }
  }
}

// A row destroyed without finish() leaves the pack in place as it was, since the destructor of
// out_ abandons the temporary one.
PackedRow::~PackedRow() = default;

platform::Status PackedRow::put(size_t b, std::string_view text, std::string_view record) {
  if (!opened_.ok()) return opened_;
  if (kind_ == PairKind::BestHits) {
    // Against its hit table its lines cost next to nothing; without one it stands alone.
    platform::Result<PackedStore::HitTableText> table = store_.hit_table_of(a_, b, {});
    if (table.ok()) {
      // The caller's record gives way to the digest of the table's stored bytes, by which
      // read_entry() later recognises the same table.
      return out_.put(kind_name(kind_), store_.strain(b), table->stored_digest, text, table->text);
    }
  }
  return out_.put(kind_name(kind_), store_.strain(b), record_digest(record), text);
}

bool PackedRow::keep(size_t b) {
  const PackEntry* entry = old_->find(kind_name(kind_), store_.strain(b));
  return opened_.ok() && entry != nullptr && out_.copy(*old_, *entry).ok();
}

platform::Status PackedRow::finish() {
  if (!opened_.ok()) return opened_;
  platform::Status st = out_.commit();
  // Done after the commit, whether or not it succeeded, so that the next reader opens whatever
  // pack is then in place.
  store_.forget(kind_, a_);
  return st;
}

}  // namespace

size_t per_pair_file_count(size_t strains) {
  const size_t ordered = strains < 2 ? 0 : strains * (strains - 1);
  // Four strains have 12 ordered pairs, which makes 3 * 12 + 12 / 2 = 42 files. The halving is
  // exact because n * (n - 1) is even.
  return 3 * ordered + ordered / 2;
}

std::unique_ptr<PairStore> make_pair_store(Layout layout, std::vector<std::string> strains) {
  if (layout == Layout::Packed) return std::make_unique<PackedStore>(std::move(strains));
  return std::make_unique<PerPairStore>(std::move(strains));
}

std::string per_pair_path(PairKind kind, std::string_view a, std::string_view b) {
  if (kind == PairKind::Pairing) return platform::join(kFilter2Dir, pairing_file_name(a, b));
  return platform::join(kind_name(kind), hit_table_name(a, b));
}

std::string pack_path(PairKind kind, std::string_view strain) {
  return platform::join(platform::join(packs_dir(), pack_folder(kind)), strain);
}

void feed_pieces(std::string_view text, const PairStore::OnPiece& on_piece) {
  for (;;) {
    const size_t lf = text.find('\n');
    if (lf == std::string_view::npos) break;
    on_piece(text.substr(0, lf + 1));
    text.remove_prefix(lf + 1);
  }
  // What follows the last LF, even when empty: "x\ny\n" gives "x\n", "y\n" and "", while "x\ny"
  // gives "x\n" and "y".
  on_piece(text);
}

}  // namespace panrbh
