/*
 * Trims, lower-cases and checks IDCODE text before converting it, so " 0X1F " gives 31.
 */
#include "devices/IDCODEText.hpp"

#include <cctype>
#include <charconv>
#include <string>

namespace quarnel {

std::optional<std::uint32_t> parseIDCODEText(std::string_view text) {
  const auto isBlank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string_view digits = lower;
  // std::from_chars takes no "0x" in base 16, so the prefix is dropped first; "0x" alone leaves no
  // digits and gives none.
  if (digits.starts_with("0x")) digits.remove_prefix(2);
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  for (char c : digits)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
  std::uint32_t value = 0;
  // One to eight checked hexadecimal digits always fit 32 bits, so the result needs no test.
  std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
  return value;
}

}  // namespace quarnel
