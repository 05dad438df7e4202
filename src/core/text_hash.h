// The hash of a text that the tables held by hashes share (protein IDs, the file names of strain
// pairs): FNV-1a, then a final mix so that the low bits depend on every byte.
#pragma once

#include <cstdint>
#include <string_view>

namespace panrbh {

inline uint64_t text_hash(std::string_view text) {
  uint64_t h = 1469598103934665603ULL;
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ULL;
  }
  h ^= h >> 29;
  h *= 0xbf58476d1ce4e5b9ULL;
  h ^= h >> 32;
  return h;
}

}  // namespace panrbh
