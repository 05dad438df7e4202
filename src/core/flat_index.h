// An insert-only hash table of byte strings for the per-line lookups of the pairing stages: open
// addressing over one slot array, keys copied into one arena, so a lookup costs a probe and a
// compare instead of a walk through separately allocated nodes, and an insert allocates nothing
// but the occasional growth.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace panrbh {

template <typename Value>
class FlatStringMap {
 public:
  explicit FlatStringMap(size_t expected = 0) { grow_to(capacity_for(expected)); }

  size_t size() const { return size_; }

  const Value* find(std::string_view key) const {
    uint64_t h = hash(key);
    for (size_t i = h & mask_;; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (!s.used) return nullptr;
      if (s.hash == h && matches(s, key)) return &s.value;
    }
  }

  // Calls fn(key, value) for every entry, in no particular order.
  template <typename Fn>
  void for_each(Fn&& fn) const {
    for (const Slot& s : slots_) {
      if (s.used) fn(std::string_view(arena_).substr(s.offset, s.length), s.value);
    }
  }

  // Adds key with value unless key is there already; returns the stored value and whether the
  // key was added.
  std::pair<Value*, bool> insert(std::string_view key, Value value) {
    if ((size_ + 1) * 2 > slots_.size()) grow_to(slots_.size() * 2);
    uint64_t h = hash(key);
    size_t i = h & mask_;
    for (;; i = (i + 1) & mask_) {
      Slot& s = slots_[i];
      if (!s.used) break;
      if (s.hash == h && matches(s, key)) return {&s.value, false};
    }
    Slot& s = slots_[i];
    s.used = true;
    s.hash = h;
    s.offset = arena_.size();
    s.length = key.size();
    s.value = std::move(value);
    arena_.append(key);
    ++size_;
    return {&s.value, true};
  }

 private:
  struct Slot {
    uint64_t hash = 0;
    size_t offset = 0;
    size_t length = 0;
    bool used = false;
    Value value{};
  };

  static uint64_t hash(std::string_view key) { return std::hash<std::string_view>{}(key); }
  static size_t capacity_for(size_t expected) {
    size_t cap = 16;
    while (cap < expected * 2) cap *= 2;
    return cap;
  }
  bool matches(const Slot& s, std::string_view key) const {
    return s.length == key.size() &&
           (key.empty() || std::memcmp(arena_.data() + s.offset, key.data(), key.size()) == 0);
  }
  void grow_to(size_t capacity) {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(capacity, Slot{});
    mask_ = capacity - 1;
    for (Slot& s : old) {
      if (!s.used) continue;
      size_t i = s.hash & mask_;
      while (slots_[i].used) i = (i + 1) & mask_;
      slots_[i] = std::move(s);
    }
  }

  std::vector<Slot> slots_;
  size_t mask_ = 0;
  size_t size_ = 0;
  std::string arena_;
};

// The set form: only the keys matter.
struct FlatNone {};
using FlatStringSet = FlatStringMap<FlatNone>;

}  // namespace panrbh
