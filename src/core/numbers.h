// Checked number parsing: the whole text must be the number, nothing before or after it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace panrbh {

std::optional<double> parse_double(std::string_view text);
std::optional<int64_t> parse_int64(std::string_view text);

// Lenient forms for numbers read from hit tables: text that does not parse counts as 0.
double double_or_zero(std::string_view text);
int64_t int64_or_zero(std::string_view text);

}  // namespace panrbh
