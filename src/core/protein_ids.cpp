/*
 * Gives each distinct text a dense number through a linear-probing hash table whose slots hold
 * only ids, with the characters in one arena. intern() and find() share slot_of(), which stops at
 * the matching id or at the free slot where the text would go.
 */
#include "core/protein_ids.h"

#include "core/text_hash.h"

namespace panrbh {

IdTable::IdTable() : starts_{0}, slots_(1024, kNone) {}

size_t IdTable::slot_of(std::string_view text, uint64_t h) const {
  // The mask works because the slot count is a power of two: 1024 at first, then doubled.
  const size_t mask = slots_.size() - 1;
  size_t slot = static_cast<size_t>(h) & mask;
  while (true) {
    uint32_t id = slots_[slot];
    if (id == kNone || (hashes_[id] == h && this->text(id) == text)) return slot;
    slot = (slot + 1) & mask;
  }
}

uint32_t IdTable::find(std::string_view text) const {
  return slots_[slot_of(text, text_hash(text))];
}

uint32_t IdTable::intern(std::string_view text) {
  uint64_t h = text_hash(text);
  size_t slot = slot_of(text, h);
  if (slots_[slot] != kNone) return slots_[slot];
  uint32_t id = size();
  arena_.append(text);
  starts_.push_back(arena_.size());
  hashes_.push_back(h);
  slots_[slot] = id;
  // At least half the slots stay free, so each probe ends; the 513th id doubles 1024 slots.
  if (static_cast<size_t>(size()) * 2 > slots_.size()) grow();
  return id;
}

void IdTable::grow() {
  std::vector<uint32_t> bigger(slots_.size() * 2, kNone);
  const size_t mask = bigger.size() - 1;
  for (uint32_t id = 0; id < size(); ++id) {
    size_t slot = static_cast<size_t>(hashes_[id]) & mask;
    while (bigger[slot] != kNone) slot = (slot + 1) & mask;
    bigger[slot] = id;
  }
  slots_.swap(bigger);
}

}  // namespace panrbh
