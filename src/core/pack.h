// A pack: many texts of one strain's strain pairs in one file, each compressed on its own (zstd),
// so that a run of N strains keeps a few files per strain instead of a file per pair.
//
// A pack is written whole under a temporary name and renamed into place, so a pack in place is
// one that was finished; what a crash or a damaged disk leaves is caught by the checksums. The
// file is a header line, the entries one after another, an index that repeats their header lines
// with their places, and a trailer line that says where the index starts:
//
//   panrbh-pack\t1\n
//   entry\t<kind>\t<key>\t<codec>\t<text bytes>\t<stored bytes>\t<stored
//   SHA-256>\t<record>\t<check>\n <stored bytes of the entry>
//   ...
//   index\t<entries>\n   then per entry: <offset of its header line>\t<its header line>
//   end\t<offset of the index, 20 digits>\t<check of the index, 16 hex digits>\n
//
// kind and key (a strain name: no tab, CR or LF) name the entry; codec is "zstd", "zstd-prefix"
// (compressed against another text, which reading needs again: a best-hit file against its hit
// table, whose lines it repeats) or "raw";
// record is the SHA-256 of the record of how the text was made ("-" for none); check is the start
// of the SHA-256 of the line before it. A pack whose index or trailer does not check out is read
// entry by entry from the start, up to the first entry that does not; an entry is read only when
// its stored bytes match their SHA-256, so nothing damaged is ever taken for data.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"
#include "platform/status.h"

namespace panrbh {

// An entry as the index of a pack in memory holds it: what names it and where it lies. The rest
// of its header is read with its bytes, so that the index of many packs costs little memory.
struct PackEntry {
  std::string kind;
  std::string key;
  uint64_t header_offset = 0;
  uint64_t data_offset = 0;  // where the stored bytes start
  uint64_t stored_size = 0;
};

// The rest of an entry's header line.
struct PackHeader {
  std::string codec;
  uint64_t text_size = 0;
  std::string stored_digest;
  std::string record;  // the record's digest, or "-"
};

// An entry's header and stored bytes, as read and checked.
struct PackStored {
  PackHeader header;
  std::string bytes;
};

// The SHA-256 of a record text as a pack keeps it ("-" for an empty record).
std::string record_digest(std::string_view record);

class PackReader {
 public:
  // Reads the pack's index (or, when it does not check out, its entries from the start). A missing
  // file gives an empty pack and the failure to open it.
  platform::Status open(const std::string& path);
  const std::string& path() const { return path_; }
  const std::vector<PackEntry>& entries() const { return entries_; }
  // The index was lost or damaged: the entries were found by reading the pack from its start.
  bool recovered() const { return recovered_; }
  // The last entry of this kind and key; nullptr when there is none.
  const PackEntry* find(std::string_view kind, std::string_view key) const;
  // The entry's text; a failure when its header or stored bytes are missing or do not check out,
  // or when they do not decompress to a text of the size and checksum they were made from.
  // prefix: the text a "zstd-prefix" entry was compressed against.
  platform::Result<std::string> read(const PackEntry& entry, std::string_view prefix = {}) const;
  // The entry's header and stored bytes, checked (for copying into another pack as they are).
  platform::Result<PackStored> stored(const PackEntry& entry) const;
  // The text of an entry's stored bytes.
  platform::Result<std::string> decode(const PackEntry& entry, const PackStored& stored,
                                       std::string_view prefix = {}) const;

 private:
  bool read_index(platform::InputFile& file, uint64_t size);
  void scan(platform::InputFile& file, uint64_t size);

  std::string path_;
  std::vector<PackEntry> entries_;
  bool recovered_ = false;
};

class PackWriter {
 public:
  PackWriter() = default;
  PackWriter(const PackWriter&) = delete;
  PackWriter& operator=(const PackWriter&) = delete;
  ~PackWriter() { abandon(); }

  // Starts a new pack that will replace path; it is written at temp_path (a name of its own on
  // the same file system) until commit().
  platform::Status open(const std::string& path, const std::string& temp_path);
  // Compresses text and adds it as the entry of kind and key; with a prefix, against that text
  // (which reading the entry then needs).
  platform::Status put(std::string_view kind, std::string_view key, std::string_view record,
                       std::string_view text, std::string_view prefix = {});
  // Adds an entry of another pack as it is stored there (checked on the way).
  platform::Status copy(const PackReader& from, const PackEntry& entry);
  // Writes the index and the trailer, waits for the disk and renames the pack into place.
  platform::Status commit();
  // Drops the unfinished pack; the one in place, if any, stays.
  void abandon();
  size_t size() const { return count_; }

 private:
  platform::Status add(std::string_view kind, std::string_view key, std::string_view codec,
                       uint64_t text_size, std::string_view record, std::string_view stored);

  std::string path_;
  std::string temp_path_;
  platform::OutputFile out_;
  uint64_t offset_ = 0;
  std::string index_;
  size_t count_ = 0;
  platform::Status failed_;
};

}  // namespace panrbh
