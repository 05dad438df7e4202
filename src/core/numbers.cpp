/*
 * Parses decimal numbers with std::from_chars, which ignores the locale, and accepts a text only
 * if the number fills it; the lenient forms turn a refusal into 0.
 */
#include "core/numbers.h"

#include <charconv>

namespace panrbh {

std::optional<double> parse_double(std::string_view text) {
  // from_chars takes no leading '+'; a decimal number may carry one.
  std::string_view body = text;
  if (!body.empty() && body.front() == '+') body.remove_prefix(1);
  // Refuses a text that is empty, a lone "+", or one with a second plus such as "++5".
  if (body.empty() || body.front() == '+') return std::nullopt;
  double value = 0;
  auto [end, ec] =
      std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
  // from_chars stops quietly at the first character it cannot use, so "12x" is caught by end and a
  // value out of range by ec.
  if (ec != std::errc() || end != body.data() + body.size()) return std::nullopt;
  return value;
}

std::optional<int64_t> parse_int64(std::string_view text) {
  std::string_view body = text;
  if (!body.empty() && body.front() == '+') body.remove_prefix(1);
  if (body.empty() || body.front() == '+') return std::nullopt;
  int64_t value = 0;
  auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value, 10);
  if (ec != std::errc() || end != body.data() + body.size()) return std::nullopt;
  return value;
}

double double_or_zero(std::string_view text) {
  return parse_double(text).value_or(0.0);
}
int64_t int64_or_zero(std::string_view text) {
  return parse_int64(text).value_or(0);
}

}  // namespace panrbh
