#include "grouping/group_rows.h"

#include <algorithm>
#include <cstring>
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

// A row in the scratch file: its size and its reference protein, 4 bytes each; then per partner
// strain the step from the previous strain (the reference strain for the first), one byte when
// below kLongStep, else kLongStep and the step in 4 bytes; and the partner protein in 4 bytes.
// Numbers of 4 bytes are in the machine's own byte order: the file is read back by the process
// that wrote it.
constexpr unsigned kLongStep = 0xff;
constexpr size_t kPartnerBytes = 1 + 4 + 4;  // the most a partner takes

char* put_u32(char* out, uint32_t value) {
  std::memcpy(out, &value, 4);
  return out + 4;
}

uint32_t get_u32(const char* in) {
  uint32_t value;
  std::memcpy(&value, in, 4);
  return value;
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
  const char* head() const { return buf_.data() + pos_; }
  size_t available() const { return buf_.size() - pos_; }
  void consume(size_t bytes) { pos_ += bytes; }

  // Makes the next `bytes` bytes readable from head() in one piece, or all that the segment has
  // left when that is less. Returns false, with failure set, when a read fails.
  bool ensure(size_t bytes, platform::Status& failure) {
    if (available() >= bytes || at_ == end_) return true;
    buf_.erase(0, pos_);
    pos_ = 0;
    while (buf_.size() < bytes && at_ < end_) {
      const size_t size = static_cast<size_t>(std::min<uint64_t>(block_, end_ - at_));
      if (platform::Status st = in_->read_at(at_, size, block_text_); !st.ok()) {
        failure = st;
        return false;
      }
      buf_.append(block_text_);
      at_ += size;
    }
    return true;
  }

  // The size of the next row, 0 at the end of the segment (or, with failure set, of a file that
  // is not as it was written).
  uint32_t next_size(platform::Status& failure) {
    if (at_end() || !ensure(4, failure)) return 0;
    if (available() < 4) {
      failure = broken(*path_);
      return 0;
    }
    const uint32_t size = get_u32(head());
    consume(4);
    return size;
  }

 private:
  platform::InputFile* in_;
  const std::string* path_;
  uint64_t at_;  // the file offset of the next block
  uint64_t end_;
  size_t block_;
  std::string buf_;  // read, from pos_ on not yet taken
  size_t pos_ = 0;
  std::string block_text_;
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

platform::Status GroupRows::add_reference_strain(uint32_t r, const std::vector<PairLine>& pairs,
                                                 uint32_t id_count) {
  if (id_count > grouped_.size()) grouped_.resize(id_count, 0);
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
    grouped_[pl.partner] = 1;
  }
  for (const Row& row : rows_) grouped_[row.ref] = 1;
  rows_total_ += rows_.size();
  segments_.resize(r + 1, Segment{written_ + pending_size_, written_ + pending_size_});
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
    const size_t most = 8 + kPartnerBytes * size_t{row.size};
    if (pending_size_ + most > pending_room_) {
      if (pending_size_ > 0) {
        if (platform::Status st = put(false); !st.ok()) return st;
      }
      if (most > pending_room_) {
        pending_room_ = std::max(kSpillBlock, most);
        pending_ = std::make_unique_for_overwrite<char[]>(pending_room_);
      }
    }
    char* out = pending_.get() + pending_size_;
    out = put_u32(out, row.size);
    out = put_u32(out, row.ref);
    uint32_t previous = r;
    for (uint64_t k = row.first; k < row.first + row.size - 1; ++k) {
      const uint32_t step = strains_[k] - previous;
      if (step < kLongStep) {
        *out++ = static_cast<char>(step);
      } else {
        *out++ = static_cast<char>(kLongStep);
        out = put_u32(out, step);
      }
      out = put_u32(out, proteins_[k]);
      previous = strains_[k];
    }
    pending_size_ = static_cast<size_t>(out - pending_.get());
  }
  segments_[r].end = written_ + pending_size_;
  return {};
}

platform::Status GroupRows::put(bool last) {
  platform::Status st = out_.write(std::string_view(pending_.get(), pending_size_));
  written_ += pending_size_;
  pending_size_ = 0;
  if (last) {
    pending_.reset();
    pending_room_ = 0;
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
    next[r] = readers[r].next_size(failure);
  }

  std::vector<std::string_view> cells(columns, "-");
  std::vector<uint32_t> partners;  // strain, protein, strain, protein, ...
  for (size_t size = columns; size >= 2 && failure.ok(); --size) {
    // UID: the running number of the rows of the current size.
    int64_t UID = 0;
    for (size_t r = 0; r < readers.size() && failure.ok(); ++r) {
      if (next[r] != size) continue;
      SegmentReader& reader = readers[r];
      while (next[r] == size && failure.ok()) {
        if (!reader.ensure(4 + kPartnerBytes * (size - 1), failure)) break;
        const char* p = reader.head();
        const char* end = p + reader.available();
        bool whole = end - p >= 4;
        const uint32_t ref = whole ? get_u32(p) : 0;
        p += whole ? 4 : 0;
        partners.resize(2 * (size - 1));
        uint64_t strain = r;
        for (size_t k = 0; k < partners.size() && whole; k += 2) {
          whole = end - p >= 5;
          if (!whole) break;
          uint32_t step = static_cast<unsigned char>(*p++);
          if (step == kLongStep) {
            whole = end - p >= 8;
            if (!whole) break;
            step = get_u32(p);
            p += 4;
          }
          strain += step;
          partners[k] = static_cast<uint32_t>(strain);
          partners[k + 1] = get_u32(p);
          p += 4;
        }
        if (!whole || !fits(ref, partners, ids, columns)) {
          failure = broken(scratch_);
          break;
        }
        reader.consume(static_cast<size_t>(p - reader.head()));
        ++UID;
        cells[r] = ids.text(ref);
        for (size_t k = 0; k < partners.size(); k += 2) {
          cells[partners[k]] = ids.text(partners[k + 1]);
        }
        writePGrow(table, static_cast<int64_t>(size), UID, cells);
        cells[r] = "-";
        for (size_t k = 0; k < partners.size(); k += 2) cells[partners[k]] = "-";
        next[r] = reader.next_size(failure);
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
