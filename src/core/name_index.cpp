/*
 * Keeps one hash and key per name, sorted by hash and then key, and calls name_ to make a name
 * again whenever a hash match must be confirmed. Lookup and duplicate search both rely on that
 * order, and on name_ giving the same text for a key each time.
 */
#include "core/name_index.h"

#include <algorithm>

#include "core/text_hash.h"

namespace panrbh {

NameIndex::NameIndex(const std::vector<uint64_t>& keys,
                     std::function<std::string(uint64_t key)> name)
    : name_(std::move(name)) {
  entries_.reserve(keys.size());
  for (uint64_t key : keys) entries_.push_back(Entry{text_hash(name_(key)), key});
  std::sort(entries_.begin(), entries_.end());
}

std::optional<uint64_t> NameIndex::find(std::string_view text) const {
  const uint64_t h = text_hash(text);
  // Key 0 sorts no later than any entry with this hash, so the scan starts at the smallest key.
  auto it = std::lower_bound(entries_.begin(), entries_.end(), Entry{h, 0});
  for (; it != entries_.end() && it->hash == h; ++it) {
    if (name_(it->key) == text) return it->key;
  }
  return std::nullopt;
}

std::vector<std::pair<uint64_t, uint64_t>> NameIndex::repeats() const {
  std::vector<std::pair<uint64_t, uint64_t>> found;
  for (size_t begin = 0; begin < entries_.size();) {
    size_t end = begin + 1;
    while (end < entries_.size() && entries_[end].hash == entries_[begin].hash) ++end;
    // Keys of one hash, ascending: each is matched against the first keys of the names before it.
    std::vector<std::pair<std::string, uint64_t>> firsts;
    // A hash held by one key skips the loop, so its name is never rebuilt.
    for (size_t i = begin; end - begin > 1 && i < end; ++i) {
      std::string name = name_(entries_[i].key);
      auto same = std::find_if(firsts.begin(), firsts.end(),
                               [&](const auto& first) { return first.first == name; });
      if (same == firsts.end()) {
        firsts.emplace_back(std::move(name), entries_[i].key);
      } else {
        // Keys 3, 7 and 9 with one name give (3, 7) and (3, 9).
        found.emplace_back(same->second, entries_[i].key);
      }
    }
    begin = end;
  }
  std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return a.second < b.second; });
  return found;
}

}  // namespace panrbh
