// A set of names held by their hashes alone, for the file names of every pair of strains (some
// N^2 of them): each name is given by a key of the caller's, from which it can be made again, and
// costs sixteen bytes instead of a string and a map node. Names that share a hash are told apart
// by making them again and comparing them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace panrbh {

class NameIndex {
 public:
  // The names of keys, each made by name(key).
  NameIndex(const std::vector<uint64_t>& keys, std::function<std::string(uint64_t key)> name);

  // The smallest key whose name is text.
  std::optional<uint64_t> find(std::string_view text) const;
  // For every key whose name a smaller key has: that smallest key, and the key; by the key,
  // ascending.
  std::vector<std::pair<uint64_t, uint64_t>> repeats() const;

 private:
  struct Entry {
    uint64_t hash;
    uint64_t key;
    bool operator<(const Entry& other) const {
      return hash != other.hash ? hash < other.hash : key < other.key;
    }
  };

  std::function<std::string(uint64_t)> name_;
  std::vector<Entry> entries_;  // sorted
};

}  // namespace panrbh
