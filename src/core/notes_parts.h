// What the notes_*.cpp files build their texts with; no other file includes it.
#pragma once

#include <string>
#include <string_view>

namespace panrbh::notes::parts {

inline std::string str(std::string_view text) {
  return std::string(text);
}

inline std::string quoted(std::string_view text) {
  return "\"" + str(text) + "\"";
}

// A count and its noun, singular for one: "1 tool", "3 tools".
inline std::string counted(size_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + str(n == 1 ? one : many);
}

inline constexpr std::string_view kNothingCreated = "; nothing was created.";

}  // namespace panrbh::notes::parts
