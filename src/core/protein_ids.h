// Interned protein IDs: every distinct ID text is stored once in an arena and named by a dense
// 32-bit number, so the grouping can hold tens of millions of pair lines as plain integers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace panrbh {

class IdTable {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;

  IdTable();

  // The number of text, made if it is new. Numbers run 0, 1, 2, ... in order of first sight.
  uint32_t intern(std::string_view text);
  // The number of text, or kNone when it was never interned.
  uint32_t find(std::string_view text) const;
  // Valid until the next intern().
  std::string_view text(uint32_t id) const {
    return std::string_view(arena_).substr(starts_[id], starts_[id + 1] - starts_[id]);
  }
  uint32_t size() const { return static_cast<uint32_t>(starts_.size() - 1); }

 private:
  size_t slot_of(std::string_view text, uint64_t h) const;
  void grow();

  std::string arena_;
  std::vector<uint64_t> starts_;  // id -> offset in arena_; one extra entry closes the last
  std::vector<uint64_t> hashes_;  // id -> hash of its text
  std::vector<uint32_t> slots_;   // open addressing over ids; kNone marks a free slot
};

}  // namespace panrbh
