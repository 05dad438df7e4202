// Packs: texts come back byte for byte, a pack replaced keeps only what was put or copied, and a
// pack cut short or with a damaged byte anywhere never hands back wrong text: an entry is either
// read whole and right, or not read at all.
#include "core/pack.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "support/scratch.h"

namespace panrbh::testing {
namespace {

struct Text {
  std::string kind, key, record, text;
};

// Texts of the forms the run packs: a hit table, one without a last line feed, an empty best-hit
// file, and a text with CR LF and a NUL.
const std::vector<Text> kTexts = {
    {"blastout", "B", "rec1",
     "q1\ts1\t99.5\t100\t0\t0\t1\t100\t1\t100\t1e-50\t200\n"
     "q1\ts2\t50.0\t80\t40\t0\t1\t80\t1\t80\t1e-5\t40\n"},
    {"blastout", "C d", "", "no last line feed"},
    {"filter1", "B", "", ""},
    {"filter2", "name with.dots", "rec2", std::string("a\tb\r\nc\0d\n", 10)},
};

void write_pack(const std::string& path, const std::vector<Text>& texts) {
  PackWriter out;
  ASSERT_TRUE(out.open(path, path + ".new").ok());
  for (const Text& t : texts) {
    ASSERT_TRUE(out.put(t.kind, t.key, record_digest(t.record), t.text).ok());
  }
  ASSERT_TRUE(out.commit().ok());
  EXPECT_FALSE(exists(path + ".new"));
}

// What a reader hands back of each text: its text, or nothing when it does not read it.
std::vector<std::optional<std::string>> read_back(const std::string& path) {
  PackReader pack;
  static_cast<void>(pack.open(path));
  std::vector<std::optional<std::string>> got;
  for (const Text& t : kTexts) {
    const PackEntry* entry = pack.find(t.kind, t.key);
    if (entry == nullptr) {
      got.emplace_back();
      continue;
    }
    platform::Result<PackStored> stored = pack.stored(*entry);
    if (!stored.ok()) {
      got.emplace_back();
      continue;
    }
    EXPECT_EQ(stored->header.record, record_digest(t.record));
    platform::Result<std::string> text = pack.decode(*entry, *stored);
    got.push_back(text.ok() ? std::optional<std::string>(*text) : std::nullopt);
  }
  return got;
}

TEST(Pack, TextsComeBackByteForByte) {
  ScratchDir dir;
  write_pack(dir / "p", kTexts);
  PackReader pack;
  ASSERT_TRUE(pack.open(dir / "p").ok());
  EXPECT_FALSE(pack.recovered());
  ASSERT_EQ(pack.entries().size(), kTexts.size());
  for (size_t i = 0; i < kTexts.size(); ++i) {
    EXPECT_EQ(read_back(dir / "p")[i], kTexts[i].text) << kTexts[i].key;
  }
  EXPECT_EQ(pack.find("blastout", "C"), nullptr);
  EXPECT_EQ(pack.find("filter1", "C d"), nullptr);
}

TEST(Pack, AReplacedPackHoldsWhatWasPutAndCopied) {
  ScratchDir dir;
  write_pack(dir / "p", kTexts);
  PackReader old;
  ASSERT_TRUE(old.open(dir / "p").ok());
  PackWriter out;
  ASSERT_TRUE(out.open(dir / "p", dir / "p.new").ok());
  ASSERT_TRUE(out.copy(old, *old.find("blastout", "C d")).ok());
  ASSERT_TRUE(out.put("blastout", "B", "-", "new text\n").ok());
  ASSERT_TRUE(out.commit().ok());

  PackReader pack;
  ASSERT_TRUE(pack.open(dir / "p").ok());
  ASSERT_EQ(pack.entries().size(), 2u);
  EXPECT_EQ(*pack.read(*pack.find("blastout", "C d")), "no last line feed");
  EXPECT_EQ(*pack.read(*pack.find("blastout", "B")), "new text\n");
  EXPECT_EQ(pack.find("filter2", "name with.dots"), nullptr);
}

TEST(Pack, AnAbandonedPackLeavesTheOneInPlace) {
  ScratchDir dir;
  write_pack(dir / "p", kTexts);
  {
    PackWriter out;
    ASSERT_TRUE(out.open(dir / "p", dir / "p.new").ok());
    ASSERT_TRUE(out.put("blastout", "B", "-", "never committed\n").ok());
  }
  EXPECT_FALSE(exists(dir / "p.new"));
  EXPECT_EQ(read_back(dir / "p")[0], kTexts[0].text);
}

// A text compressed against another (best hits against their hit table) reads back with that
// text alone: with none or another, it fails, never giving other text.
TEST(Pack, ATextCompressedAgainstAnotherNeedsThatOne) {
  ScratchDir dir;
  const std::string table = kTexts[0].text + kTexts[0].text;
  const std::string best = kTexts[0].text.substr(0, kTexts[0].text.find('\n') + 1);
  PackWriter out;
  ASSERT_TRUE(out.open(dir / "p", dir / "p.new").ok());
  ASSERT_TRUE(out.put("filter1", "B", "-", best, table).ok());
  ASSERT_TRUE(out.commit().ok());
  PackReader pack;
  ASSERT_TRUE(pack.open(dir / "p").ok());
  const PackEntry& entry = pack.entries().front();
  EXPECT_EQ(pack.read(entry, table).value(), best);
  std::string other = table;
  other[5] = 'X';
  for (const std::string& prefix : {std::string(), other, table.substr(1)}) {
    platform::Result<std::string> got = pack.read(entry, prefix);
    EXPECT_FALSE(got.ok() && *got != best) << prefix;
  }
  EXPECT_FALSE(pack.read(entry, {}).ok());
}

TEST(Pack, AMissingPackHoldsNothing) {
  ScratchDir dir;
  PackReader pack;
  EXPECT_FALSE(pack.open(dir / "none").ok());
  EXPECT_TRUE(pack.entries().empty());
}

// Cut at every length (its index and trailer lost), a pack is read from its start: exactly the
// entries that end before the cut come back, each whole and right.
TEST(Pack, CutAtAnyLengthItGivesBackExactlyTheWholeEntries) {
  ScratchDir dir;
  write_pack(dir / "whole", kTexts);
  const std::string bytes = read_file(dir / "whole");
  PackReader whole;
  ASSERT_TRUE(whole.open(dir / "whole").ok());
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    write_file(dir / "cut", bytes.substr(0, cut));
    std::vector<std::optional<std::string>> got = read_back(dir / "cut");
    for (size_t i = 0; i < kTexts.size(); ++i) {
      const PackEntry& e = whole.entries()[i];
      if (e.data_offset + e.stored_size <= cut) {
        EXPECT_EQ(got[i], kTexts[i].text) << "cut at " << cut;
      } else {
        EXPECT_FALSE(got[i]) << "cut at " << cut << ": entry " << i << " is cut";
      }
    }
  }
}

// A byte changed anywhere: every entry still read is right, and the entry whose header line or
// stored bytes the byte belongs to is not read.
TEST(Pack, ADamagedByteIsNeverReadAsData) {
  ScratchDir dir;
  write_pack(dir / "whole", kTexts);
  const std::string bytes = read_file(dir / "whole");
  PackReader whole;
  ASSERT_TRUE(whole.open(dir / "whole").ok());
  for (size_t at = 0; at < bytes.size(); ++at) {
    std::string damaged = bytes;
    damaged[at] = static_cast<char>(damaged[at] ^ 0x20);
    write_file(dir / "damaged", damaged);
    std::vector<std::optional<std::string>> got = read_back(dir / "damaged");
    for (size_t i = 0; i < kTexts.size(); ++i) {
      if (got[i]) {
        EXPECT_EQ(*got[i], kTexts[i].text) << "byte " << at;
      }
      const PackEntry& e = whole.entries()[i];
      if (at >= e.header_offset && at < e.data_offset + e.stored_size) {
        EXPECT_FALSE(got[i]) << "byte " << at << " lies in entry " << i;
      }
    }
  }
}

}  // namespace
}  // namespace panrbh::testing
