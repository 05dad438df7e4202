// An insert-only hash table of byte strings for the per-line lookups of the pairing stages: open
// addressing over one array of entry numbers (each with its key's hash), keys copied into one
// arena and values kept side by side, so a lookup costs a probe and a compare instead of a walk
// through separately allocated nodes, an insert allocates nothing but the occasional growth, and
// an entry costs 32 to 48 bytes beside its key with a value of 8 (the length table holds one for
// every protein of the run).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace panrbh {

template <typename Value>
class FlatStringMap {
 public:
  explicit FlatStringMap(size_t expected = 0) {
    starts_.reserve(expected + 1);
    values_.reserve(expected);
    grow_to(capacity_for(expected));
  }

  size_t size() const { return values_.size(); }

  // The value of key; valid until the next insert().
  const Value* find(std::string_view key) const {
    const uint32_t h = hash(key);
    for (size_t i = h & mask_;; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (s.entry == kFree) return nullptr;
      if (s.hash == h && key_of(s.entry) == key) return &values_[s.entry];
    }
  }

  // Calls fn(key, value) for every entry, in the order they were added.
  template <typename Fn>
  void for_each(Fn&& fn) const {
    for (size_t e = 0; e < values_.size(); ++e) fn(key_of(e), values_[e]);
  }

  // Adds key with value unless key is there already; returns the stored value (valid until the
  // next insert) and whether the key was added.
  std::pair<Value*, bool> insert(std::string_view key, Value value) {
    if ((size() + 1) * 2 > slots_.size()) grow_to(slots_.size() * 2);
    const uint32_t h = hash(key);
    size_t i = h & mask_;
    for (;; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (s.entry == kFree) break;
      if (s.hash == h && key_of(s.entry) == key) return {&values_[s.entry], false};
    }
    slots_[i] = Slot{static_cast<uint32_t>(values_.size()), h};
    arena_.append(key);
    starts_.push_back(arena_.size());
    values_.push_back(std::move(value));
    return {&values_.back(), true};
  }

 private:
  static constexpr uint32_t kFree = UINT32_MAX;
  struct Slot {
    uint32_t entry = kFree;
    uint32_t hash = 0;
  };

  // 32 bits of the hash: enough for the slot of any table of 32-bit entry numbers.
  static uint32_t hash(std::string_view key) {
    const uint64_t h = std::hash<std::string_view>{}(key);
    return static_cast<uint32_t>(h ^ (h >> 32));
  }
  static size_t capacity_for(size_t expected) {
    size_t cap = 16;
    while (cap < expected * 2) cap *= 2;
    return cap;
  }
  std::string_view key_of(size_t e) const {
    return std::string_view(arena_).substr(starts_[e], starts_[e + 1] - starts_[e]);
  }
  void grow_to(size_t capacity) {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(capacity, Slot{});
    mask_ = capacity - 1;
    for (const Slot& s : old) {
      if (s.entry == kFree) continue;
      size_t i = s.hash & mask_;
      while (slots_[i].entry != kFree) i = (i + 1) & mask_;
      slots_[i] = s;
    }
  }

  std::vector<Slot> slots_;  // kFree marks a free slot
  size_t mask_ = 0;
  std::vector<uint64_t> starts_{0};  // entry e's key: arena_[starts_[e] .. starts_[e + 1])
  std::vector<Value> values_;        // per entry
  std::string arena_;
};

// The set form: only the keys matter.
struct FlatNone {};
using FlatStringSet = FlatStringMap<FlatNone>;

}  // namespace panrbh
