/*
 * Keeps many small texts in one file, each behind a checked header line, with an index and a
 * fixed-size trailer at the end. PackWriter fills a temporary file: open, then put or copy for
 * each entry, then commit, which renames it into place. PackReader loads the index, or walks the
 * entries from the start if the index does not check out, and fetches an entry's bytes only when
 * asked. Both sides share the header format, which add writes and parse_header reads, so a change
 * to one needs the other.
 */
#include "core/pack.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <optional>

#include "core/numbers.h"
#include "core/sha256.h"
#include "platform/fs.h"

#ifdef PANRBH_HAVE_ZSTD
#include <zstd.h>
#endif

namespace panrbh {

namespace {

constexpr std::string_view kMagic = "panrbh-pack\t1\n";
// zstd's level 3, its default: on BLAST's hit tables, compressed one by one, it keeps 29 % of the
// text; level 9 keeps 27 % at several times its CPU time, level 19 25 % at some 60 times.
constexpr int kLevel = 3;
// The first 16 hex digits of a SHA-256 guard header lines and the index; stored bytes get the full
// digest.
constexpr size_t kCheckDigits = 16;
// 42 bytes, the same for each pack, so read_index can find the trailer by counting back from the
// end of the file.
constexpr size_t kTrailerSize = 4 + 20 + 1 + kCheckDigits + 1;  // "end\t" offset "\t" check "\n"
// A header line is bounded: two strain names and a few numbers and digests.
constexpr size_t kMaxHeader = 4096;

std::string sha(std::string_view text) {
  Sha256 digest;
  digest.update(text);
  return digest.hex();
}

std::string check_of(std::string_view text) {
  return sha(text).substr(0, kCheckDigits);
}

// Empty fields are kept, so "a\t\tb" gives three and a header with an empty record still has its
// eight.
std::vector<std::string_view> split_tabs(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (;;) {
    size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
    if (tab == std::string_view::npos) return fields;
    start = tab + 1;
  }
}

// Reads exactly size bytes at offset.
platform::Result<std::string> read_at(platform::InputFile& file, uint64_t offset, size_t size) {
  if (platform::Status st = file.seek(offset); !st.ok()) return st;
  std::string bytes(size, '\0');
  size_t got = 0;
  while (got < size) {
    size_t n = file.read(bytes.data() + got, size - got);
    // read may return fewer bytes than asked, so the loop goes on until it has them all or gets 0,
    // which stands for both the end and an error; read_status tells them apart below.
    if (n == 0) break;
    got += n;
  }
  if (got < size) {
    if (!file.read_status().ok()) return file.read_status();
    return platform::Status::failure("the pack ends inside an entry");
  }
  return bytes;
}

struct Parsed {
  PackEntry entry;
  PackHeader header;
};

// The entry of a header line (LF included) that checks out; nothing otherwise.
std::optional<Parsed> parse_header(std::string_view line, uint64_t header_offset) {
  if (line.empty() || line.back() != '\n') return std::nullopt;
  const std::string_view body = line.substr(0, line.size() - 1);
  const size_t last_tab = body.rfind('\t');
  if (last_tab == std::string_view::npos) return std::nullopt;
  // The check covers everything before the last tab. It is tested before any field is parsed, so a
  // cut or altered line is refused as a whole.
  if (check_of(body.substr(0, last_tab)) != body.substr(last_tab + 1)) return std::nullopt;
  std::vector<std::string_view> f = split_tabs(body.substr(0, last_tab));
  // Eight fields: the word entry, kind, key, codec, text size, stored size, digest of the stored
  // bytes, and record.
  if (f.size() != 8 || f[0] != "entry") return std::nullopt;
  std::optional<int64_t> text_size = parse_int64(f[4]);
  std::optional<int64_t> stored_size = parse_int64(f[5]);
  if (!text_size || !stored_size || *text_size < 0 || *stored_size < 0) return std::nullopt;
  Parsed p;
  p.entry.kind = f[1];
  p.entry.key = f[2];
  p.entry.header_offset = header_offset;
  // The stored bytes follow the header's line feed directly, so a 120-byte header at offset 14
  // puts them at 134.
  p.entry.data_offset = header_offset + line.size();
  p.entry.stored_size = static_cast<uint64_t>(*stored_size);
  p.header.codec = f[3];
  p.header.text_size = static_cast<uint64_t>(*text_size);
  p.header.stored_digest = f[6];
  p.header.record = f[7];
  return p;
}

}  // namespace

// The "-" stands for having no record and cannot be mistaken for a digest, which is made of hex
// digits.
std::string record_digest(std::string_view record) {
  return record.empty() ? std::string("-") : sha(record);
}

// Succeeds even when the index is unusable: entries_ then holds what scan could find and
// recovered_ is set. It fails only when the file cannot be opened.
platform::Status PackReader::open(const std::string& path) {
  path_ = path;
  entries_.clear();
  recovered_ = false;
  platform::InputFile file;
  if (platform::Status st = file.open(path); !st.ok()) return st;
  std::optional<platform::FileStamp> stamp = platform::file_stamp(path);
  // Without a stamp the size counts as 0, so read_index refuses the file and scan finds no
  // entries.
  const uint64_t size = stamp ? static_cast<uint64_t>(stamp->size) : 0;
  if (!read_index(file, size)) {
    // read_index may have added some entries before it gave up; without this, scan would list them
    // twice.
    entries_.clear();
    recovered_ = true;
    scan(file, size);
  }
  return {};
}

// Works from the back: the trailer gives the index's offset and check, and the index repeats each
// header line behind its offset. Any mismatch returns false and may leave entries_ partly filled.
bool PackReader::read_index(platform::InputFile& file, uint64_t size) {
  if (size < kMagic.size() + kTrailerSize) return false;
  platform::Result<std::string> trailer = read_at(file, size - kTrailerSize, kTrailerSize);
  if (!trailer.ok() || trailer->compare(0, 4, "end\t") != 0 || trailer->back() != '\n') {
    return false;
  }
  std::optional<int64_t> at = parse_int64(std::string_view(*trailer).substr(4, 20));
  // The index has to lie between the magic line and the trailer. This also keeps the subtraction
  // below, which gives the index's length, from wrapping round.
  if (!at || *at < static_cast<int64_t>(kMagic.size()) ||
      static_cast<uint64_t>(*at) > size - kTrailerSize) {
    return false;
  }
  const uint64_t index_at = static_cast<uint64_t>(*at);
  platform::Result<std::string> index =
      read_at(file, index_at, static_cast<size_t>(size - kTrailerSize - index_at));
  if (!index.ok() || check_of(*index) != std::string_view(*trailer).substr(25, kCheckDigits)) {
    return false;
  }
  std::string_view rest = *index;
  size_t lf = rest.find('\n');
  if (lf == std::string_view::npos || rest.substr(0, 6) != "index\t") return false;
  std::optional<int64_t> count = parse_int64(rest.substr(6, lf - 6));
  rest.remove_prefix(lf + 1);
  while (!rest.empty()) {
    lf = rest.find('\n');
    const size_t tab = rest.find('\t');
    // A missing tab is npos, which is greater than any line feed position, so this one comparison
    // also covers a line without a tab.
    if (lf == std::string_view::npos || tab > lf) return false;
    std::optional<int64_t> offset = parse_int64(rest.substr(0, tab));
    if (!offset || *offset < 0) return false;
    // The length lf - tab takes in the line feed, which parse_header requires at the end of the
    // line.
    std::optional<Parsed> p =
        parse_header(rest.substr(tab + 1, lf - tab), static_cast<uint64_t>(*offset));
    // An entry's bytes must end before the index starts; one that reaches further cannot be right.
    if (!p || p->entry.data_offset + p->entry.stored_size > index_at) return false;
    entries_.push_back(std::move(p->entry));
    rest.remove_prefix(lf + 1);
  }
  return count && static_cast<size_t>(*count) == entries_.size();
}

// Steps from header to header using the stored sizes and stops at the first line that is no valid
// entry, be it the index or a torn write. Entries before that point are kept; their stored bytes
// are not checked here but in stored.
void PackReader::scan(platform::InputFile& file, uint64_t size) {
  platform::Result<std::string> magic = read_at(file, 0, kMagic.size());
  if (!magic.ok() || *magic != kMagic) return;
  uint64_t at = kMagic.size();
  while (at < size) {
    // read_at fails on a short read, so the request is cut to what the file still holds.
    platform::Result<std::string> head =
        read_at(file, at, static_cast<size_t>(std::min<uint64_t>(kMaxHeader, size - at)));
    if (!head.ok()) return;
    const size_t lf = head->find('\n');
    if (lf == std::string::npos) return;
    std::optional<Parsed> p = parse_header(std::string_view(*head).substr(0, lf + 1), at);
    if (!p || p->entry.data_offset + p->entry.stored_size > size) return;
    at = p->entry.data_offset + p->entry.stored_size;
    entries_.push_back(std::move(p->entry));
  }
}

// Searches from the back, so of several entries with the same kind and key the one written last
// counts. The pointer leads into entries_ and does not outlive the next open.
const PackEntry* PackReader::find(std::string_view kind, std::string_view key) const {
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    if (it->kind == kind && it->key == key) return &*it;
  }
  return nullptr;
}

// Opens the file anew for each call and checks the header again, as the file at this path may have
// been replaced since open read its entries.
platform::Result<PackStored> PackReader::stored(const PackEntry& entry) const {
  const std::string what = path_ + ": the entry " + entry.kind + " " + entry.key;
  platform::InputFile file;
  if (platform::Status st = file.open(path_); !st.ok()) return st;
  // The header line and the stored bytes after it, in one read.
  const uint64_t header_size = entry.data_offset - entry.header_offset;
  platform::Result<std::string> bytes =
      read_at(file, entry.header_offset, static_cast<size_t>(header_size + entry.stored_size));
  if (!bytes.ok()) return platform::Status::failure(what + ": " + bytes.status().text());
  std::optional<Parsed> p = parse_header(
      std::string_view(*bytes).substr(0, static_cast<size_t>(header_size)), entry.header_offset);
  if (!p || p->entry.kind != entry.kind || p->entry.key != entry.key ||
      p->entry.stored_size != entry.stored_size) {
    return platform::Status::failure(what + " is damaged (its header does not check out)");
  }
  PackStored out{std::move(p->header), bytes->substr(static_cast<size_t>(header_size))};
  // Checked before anything is decompressed or copied, so damaged bytes get neither into decode by
  // way of read nor into a new pack through PackWriter::copy.
  if (sha(out.bytes) != out.header.stored_digest) {
    return platform::Status::failure(what + " is damaged (its checksum does not match)");
  }
  return out;
}

platform::Result<std::string> PackReader::read(const PackEntry& entry,
                                               std::string_view prefix) const {
  platform::Result<PackStored> st = stored(entry);
  if (!st.ok()) return st.status();
  return decode(entry, *st, prefix);
}

// prefix must be the text that was given to put for this entry; it matters only for the codec
// zstd-prefix.
platform::Result<std::string> PackReader::decode(const PackEntry& entry, const PackStored& stored,
                                                 std::string_view prefix) const {
  const std::string& codec = stored.header.codec;
  if (codec == "raw") return stored.bytes;
  const std::string what = path_ + ": the entry " + entry.kind + " " + entry.key;
#ifdef PANRBH_HAVE_ZSTD
  if (codec == "zstd" || codec == "zstd-prefix") {
    std::string text(static_cast<size_t>(stored.header.text_size), '\0');
    std::unique_ptr<ZSTD_DCtx, size_t (*)(ZSTD_DCtx*)> dctx(ZSTD_createDCtx(), ZSTD_freeDCtx);
    if (codec == "zstd-prefix") {
      // The context only refers to the prefix and does not copy it, so the caller's text has to
      // stay in place until the decompression below is done.
      if (prefix.empty() ||
          ZSTD_isError(ZSTD_DCtx_refPrefix(dctx.get(), prefix.data(), prefix.size()))) {
        return platform::Status::failure(what + " lacks the text it was compressed against");
      }
    }
    const size_t n = ZSTD_decompressDCtx(dctx.get(), text.data(), text.size(), stored.bytes.data(),
                                         stored.bytes.size());
    // The buffer has exactly the size the header names: a longer text makes zstd report an error,
    // and a shorter one is caught by comparing n.
    if (ZSTD_isError(n) || n != text.size()) {
      return platform::Status::failure(what + " does not decompress");
    }
    return text;
  }
#else
  static_cast<void>(prefix);
#endif
  return platform::Status::failure(what + " is stored as " + codec +
                                   ", which this build of panrbh cannot read");
}

// Drops whatever an earlier use left unfinished, then starts the temporary file. path itself is
// not touched before commit.
platform::Status PackWriter::open(const std::string& path, const std::string& temp_path) {
  abandon();
  path_ = path;
  temp_path_ = temp_path;
  failed_ = out_.create(temp_path);
  if (failed_.ok()) failed_ = out_.write(kMagic);
  // Entries start behind the magic line, at byte 14. From here on offset_ has to follow each byte
  // written, as the index and the trailer are built from it.
  offset_ = kMagic.size();
  index_.clear();
  count_ = 0;
  return failed_;
}

// Compresses the text, against prefix if there is one, and hands the result to add. If zstd is not
// built in or reports an error, the text is stored raw, so a failed compression does not lose the
// entry.
platform::Status PackWriter::put(std::string_view kind, std::string_view key,
                                 std::string_view record, std::string_view text,
                                 std::string_view prefix) {
#ifdef PANRBH_HAVE_ZSTD
  std::unique_ptr<ZSTD_CCtx, size_t (*)(ZSTD_CCtx*)> cctx(ZSTD_createCCtx(), ZSTD_freeCCtx);
  // The frames carry a checksum of their text: decompressed against another prefix, or damaged
  // where the stored SHA-256 cannot see it, an entry fails instead of giving other text.
  bool ready = !ZSTD_isError(ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_compressionLevel, kLevel)) &&
               !ZSTD_isError(ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_checksumFlag, 1));
  if (ready && !prefix.empty()) {
    ready = !ZSTD_isError(ZSTD_CCtx_refPrefix(cctx.get(), prefix.data(), prefix.size()));
  }
  // compressBound is zstd's worst case for this size, so one call always has room enough.
  std::string packed(ZSTD_compressBound(text.size()), '\0');
  const size_t n =
      ready ? ZSTD_compress2(cctx.get(), packed.data(), packed.size(), text.data(), text.size())
            : 0;
  if (ready && !ZSTD_isError(n)) {
    packed.resize(n);
    // The codec records whether a prefix was used, which tells decode to ask for it. The size
    // passed is that of the text, not of the packed bytes.
    return add(kind, key, prefix.empty() ? "zstd" : "zstd-prefix", text.size(), record, packed);
  }
#else
  static_cast<void>(prefix);
#endif
  return add(kind, key, "raw", text.size(), record, text);
}

// Moves the stored bytes over as they are, without compressing again. An entry packed against a
// prefix therefore still needs that same prefix when read from the new pack.
platform::Status PackWriter::copy(const PackReader& from, const PackEntry& entry) {
  platform::Result<PackStored> st = from.stored(entry);
  if (!st.ok()) return st.status();
  return add(entry.kind, entry.key, st->header.codec, st->header.text_size, st->header.record,
             st->bytes);
}

platform::Status PackWriter::add(std::string_view kind, std::string_view key,
                                 std::string_view codec, uint64_t text_size,
                                 std::string_view record, std::string_view stored) {
  // The first failure sticks: later calls write nothing and return it again, so a caller may check
  // commit alone.
  if (!failed_.ok()) return failed_;
  // kind, key and record must hold no tab or line feed, or parse_header would find other than
  // eight fields and refuse the entry.
  std::string line = "entry\t" + std::string(kind) + "\t" + std::string(key) + "\t" +
                     std::string(codec) + "\t" + std::to_string(text_size) + "\t" +
                     std::to_string(stored.size()) + "\t" + sha(stored) + "\t" +
                     std::string(record);
  line += "\t" + check_of(line) + "\n";
  failed_ = out_.write(line);
  if (failed_.ok()) failed_ = out_.write(stored);
  if (!failed_.ok()) return failed_;
  // Indexed only once both writes have succeeded. The header line goes in whole, so the index can
  // be read without visiting the entries.
  index_ += std::to_string(offset_) + "\t" + line;
  offset_ += line.size() + stored.size();
  ++count_;
  return {};
}

// Writes the index and trailer, then syncs, closes and renames, each step only if those before it
// succeeded; the close alone is done in any case. On a failure the pack at path_ stays as it was.
platform::Status PackWriter::commit() {
  if (failed_.ok()) {
    const std::string index = "index\t" + std::to_string(count_) + "\n" + index_;
    char trailer[kTrailerSize + 1];
    // offset_ now points just past the last entry, where the index begins. Twenty digits hold any
    // 64-bit number, so the zero padding keeps the trailer's length fixed.
    std::snprintf(trailer, sizeof trailer, "end\t%020" PRIu64 "\t%s\n", offset_,
                  check_of(index).c_str());
    failed_ = out_.write(index);
    if (failed_.ok()) failed_ = out_.write(std::string_view(trailer, kTrailerSize));
    // On the disk before it replaces the pack in place: a crash leaves the old pack or this one.
    if (failed_.ok()) failed_ = out_.sync();
    // The file is closed whatever happened before, but an error from closing must not cover an
    // earlier one.
    if (platform::Status st = out_.close(); failed_.ok()) failed_ = st;
    if (failed_.ok()) failed_ = platform::rename_file(temp_path_, path_);
  }
  // Copied first, as abandon resets failed_. After a successful rename the temporary path is gone
  // and abandon's removal of it comes to nothing.
  platform::Status result = failed_;
  abandon();
  return result;
}

// Can be called in any state, also with nothing open: both steps test first, and their results are
// dropped because there is nothing left to save.
void PackWriter::abandon() {
  if (out_.is_open()) static_cast<void>(out_.close());
  if (!temp_path_.empty()) static_cast<void>(platform::remove_file(temp_path_));
  temp_path_.clear();
  failed_ = {};
}

}  // namespace panrbh
