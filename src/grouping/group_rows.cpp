#include "grouping/group_rows.h"

#include <algorithm>
#include <numeric>
#include <string_view>
#include <system_error>

#include "core/pg_table.h"
#include "platform/fs.h"

namespace panrbh {

namespace {

// Encoded rows are handed to the scratch file in blocks of about this much.
constexpr size_t kSpillBlock = size_t{1} << 20;
// Below this the read blocks are not made smaller however many strains there are; above it all
// the read blocks together stay within kReadBudget.
constexpr size_t kSmallestReadBlock = size_t{4} << 10;
constexpr size_t kReadBudget = size_t{64} << 20;

// A row in the scratch file: its size, its reference protein, then per partner strain the step
// from the previous strain (the reference strain for the first) and the partner protein, each an
// unsigned number of 7 bits a byte, the high bit set on every byte but the last.
void put_number(std::string& out, uint64_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<char>((value & 0x7f) | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<char>(value));
}

// The failure of a scratch file that does not hold what was written to it.
platform::Status broken(const std::string& path) {
  return platform::Status("read", path, std::make_error_code(std::errc::io_error));
}

// The head of one segment of the scratch file, read a block at a time.
class SegmentReader {
 public:
  SegmentReader(platform::InputFile& in, const std::string& path, uint64_t begin, uint64_t end,
                size_t block)
      : in_(&in), path_(&path), at_(begin), end_(end), block_(block) {}

  bool at_end() const { return pos_ == buf_.size() && at_ == end_; }

  // The next number; 0 once failure is set.
  uint64_t number(platform::Status& failure) {
    uint64_t value = 0;
    for (unsigned shift = 0; shift < 64; shift += 7) {
      if (pos_ == buf_.size() && !refill(failure)) return 0;
      const auto byte = static_cast<unsigned char>(buf_[pos_++]);
      value |= static_cast<uint64_t>(byte & 0x7f) << shift;
      if ((byte & 0x80) == 0) return value;
    }
    failure = broken(*path_);
    return 0;
  }

 private:
  bool refill(platform::Status& failure) {
    if (!failure.ok()) return false;
    if (at_ == end_) {
      failure = broken(*path_);  // a row cut short: the file is not as it was written
      return false;
    }
    const size_t size = static_cast<size_t>(std::min<uint64_t>(block_, end_ - at_));
    if (platform::Status st = in_->read_at(at_, size, buf_); !st.ok()) {
      failure = st;
      return false;
    }
    at_ += size;
    pos_ = 0;
    return true;
  }

  platform::InputFile* in_;
  const std::string* path_;
  uint64_t at_;  // the file offset of the next block
  uint64_t end_;
  size_t block_;
  std::string buf_;
  size_t pos_ = 0;
};

// A row read back names proteins and strains that there are.
bool fits(uint32_t ref, const std::vector<uint32_t>& partners, const IdTable& ids, size_t columns) {
  if (ref >= ids.size()) return false;
  for (size_t k = 0; k < partners.size(); k += 2) {
    if (partners[k] >= columns || partners[k + 1] >= ids.size()) return false;
  }
  return true;
}

}  // namespace

GroupRows::GroupRows(std::string scratch, size_t read_block)
    : scratch_(std::move(scratch)), read_block_(read_block) {}

GroupRows::~GroupRows() {
  static_cast<void>(out_.close());
  if (made_) static_cast<void>(platform::remove_file(scratch_));
}

platform::Status GroupRows::start() {
  if (const std::string folder = platform::parent(scratch_); !folder.empty()) {
    static_cast<void>(platform::make_dirs(folder));  // the create below says why it is missing
  }
  failure_ = out_.create(scratch_);
  made_ = failure_.ok();
  return failure_;
}

platform::Status GroupRows::add_reference_strain(uint32_t r, const std::vector<PairLine>& pairs) {
  // Gather each reference protein's pair lines, proteins in order of first sight; the lines of
  // one protein keep their order, which is ascending partner strain.
  rows_.clear();
  std::vector<uint64_t> counts;
  for (const PairLine& pl : pairs) {
    if (pl.ref >= owner_.size()) {
      owner_.resize(pl.ref + 1 + owner_.size() / 2, 0);
      slot_.resize(owner_.size(), 0);
    }
    if (owner_[pl.ref] != r + 1) {
      owner_[pl.ref] = r + 1;
      slot_[pl.ref] = static_cast<uint32_t>(rows_.size());
      rows_.push_back(Row{pl.ref, pl.line, 1, 0});
      counts.push_back(0);
    }
    ++counts[slot_[pl.ref]];
    const uint32_t top = std::max(pl.ref, pl.partner);
    if (top >= grouped_.size()) grouped_.resize(top + 1 + grouped_.size() / 2, 0);
    grouped_[pl.ref] = 1;
    grouped_[pl.partner] = 1;
  }
  std::vector<uint64_t> cursor(rows_.size());
  std::exclusive_scan(counts.begin(), counts.end(), cursor.begin(), uint64_t{0});
  for (size_t i = 0; i < rows_.size(); ++i) {
    rows_[i].size = static_cast<uint32_t>(counts[i] + 1);
    rows_[i].first = cursor[i];
  }
  strains_.resize(pairs.size());
  proteins_.resize(pairs.size());
  for (const PairLine& pl : pairs) {
    uint64_t at = cursor[slot_[pl.ref]]++;
    strains_[at] = pl.strain;
    proteins_[at] = pl.partner;
  }
  rows_total_ += rows_.size();
  segments_.resize(r + 1, Segment{written_ + pending_.size(), written_ + pending_.size()});
  if (!failure_.ok()) return {};  // reported once, when it happened
  platform::Status st = spill(r);
  if (!st.ok()) failure_ = st;
  return st;
}

bool GroupRows::before(const Row& a, const Row& b) const {
  if (a.size != b.size) return a.size > b.size;
  const uint32_t* pa = strains_.data() + a.first;
  const uint32_t* pb = strains_.data() + b.first;
  auto [ma, mb] = std::mismatch(pa, pa + (a.size - 1), pb);
  if (ma != pa + (a.size - 1)) return *ma < *mb;
  return a.line < b.line;
}

platform::Status GroupRows::spill(uint32_t r) {
  if (rows_.empty()) return {};
  if (!made_) return platform::Status::failure("the grouping's rows have no scratch file");
  std::sort(rows_.begin(), rows_.end(),
            [this](const Row& a, const Row& b) { return before(a, b); });
  for (const Row& row : rows_) {
    put_number(pending_, row.size);
    put_number(pending_, row.ref);
    uint32_t previous = r;
    for (uint64_t k = row.first; k < row.first + row.size - 1; ++k) {
      put_number(pending_, strains_[k] - previous);
      put_number(pending_, proteins_[k]);
      previous = strains_[k];
    }
    if (pending_.size() >= kSpillBlock) {
      if (platform::Status st = put(false); !st.ok()) return st;
    }
  }
  segments_[r].end = written_ + pending_.size();
  return {};
}

platform::Status GroupRows::put(bool last) {
  platform::Status st = out_.write(pending_);
  written_ += pending_.size();
  pending_.clear();
  if (last) {
    pending_ = {};
    if (st.ok()) st = out_.close();
  }
  return st;
}

platform::Status GroupRows::write(BufferedWriter& table, const IdTable& ids, size_t columns) {
  if (!failure_.ok()) return failure_;
  if (rows_total_ == 0) return {};
  rows_ = {};
  strains_ = {};
  proteins_ = {};
  owner_ = {};
  slot_ = {};
  if (platform::Status st = put(true); !st.ok()) return st;

  platform::InputFile in;
  if (platform::Status st = in.open(scratch_); !st.ok()) return st;
  const size_t segments = std::max<size_t>(segments_.size(), 1);
  const size_t block =
      read_block_ != 0 ? read_block_
                       : std::min(kReadBlock, std::max(kSmallestReadBlock, kReadBudget / segments));
  std::vector<SegmentReader> readers;
  std::vector<uint32_t> next(segments_.size(), 0);  // the size of each segment's next row, or 0
  platform::Status failure;
  readers.reserve(segments_.size());
  for (size_t r = 0; r < segments_.size(); ++r) {
    readers.emplace_back(in, scratch_, segments_[r].begin, segments_[r].end, block);
    if (!readers[r].at_end()) next[r] = static_cast<uint32_t>(readers[r].number(failure));
  }

  std::vector<std::string_view> cells(columns, "-");
  std::vector<uint32_t> partners;
  for (size_t size = columns; size >= 2 && failure.ok(); --size) {
    // UID: the running number of the rows of the current size.
    int64_t UID = 0;
    for (size_t r = 0; r < readers.size() && failure.ok(); ++r) {
      if (next[r] != size) continue;
      SegmentReader& reader = readers[r];
      while (next[r] == size && failure.ok()) {
        const uint32_t ref = static_cast<uint32_t>(reader.number(failure));
        partners.clear();
        uint64_t strain = r;
        for (size_t k = 1; k < size; ++k) {
          strain += reader.number(failure);
          partners.push_back(static_cast<uint32_t>(strain));
          partners.push_back(static_cast<uint32_t>(reader.number(failure)));
        }
        if (failure.ok() && !fits(ref, partners, ids, columns)) failure = broken(scratch_);
        if (!failure.ok()) break;
        ++UID;
        cells[r] = ids.text(ref);
        for (size_t k = 0; k < partners.size(); k += 2)
          cells[partners[k]] = ids.text(partners[k + 1]);
        writePGrow(table, static_cast<int64_t>(size), UID, cells);
        cells[r] = "-";
        for (size_t k = 0; k < partners.size(); k += 2) cells[partners[k]] = "-";
        next[r] = reader.at_end() ? 0 : static_cast<uint32_t>(reader.number(failure));
      }
      table.flush();
    }
  }
  // Every row has been read, unless the file holds rows of sizes that there cannot be.
  for (size_t r = 0; r < readers.size() && failure.ok(); ++r) {
    if (next[r] != 0) failure = broken(scratch_);
  }
  return failure;
}

}  // namespace panrbh
