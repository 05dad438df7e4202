// SHA-256 of a byte stream fed in pieces: the content digest by which a resumed run tells that a
// strain file changed, whatever its size and modification time say.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace panrbh {

class Sha256 {
 public:
  Sha256();
  void update(std::string_view data);
  // The digest in lower-case hexadecimal; the object is spent afterwards.
  std::string hex();

 private:
  void block(const unsigned char* p);

  std::array<uint32_t, 8> state_;
  std::array<unsigned char, 64> pending_{};
  size_t pending_size_ = 0;
  uint64_t total_bytes_ = 0;
};

}  // namespace panrbh
