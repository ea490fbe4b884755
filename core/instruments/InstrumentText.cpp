/*
 * Builds text by plain character work, independent of any locale.
 */
#include "instruments/InstrumentText.hpp"

namespace quarnel::InstrumentText {

std::string hex(std::uint64_t value) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  // The body runs once even for zero, which gives "0" rather than an empty text.
  do {
    text.insert(text.begin(), digits[value % 16]);
    value /= 16;
  } while (value != 0);
  return text;
}

std::string byteLiteral(std::uint8_t value) { return "8'h" + hex(value); }

std::string substitute(std::string text, std::string_view name, std::string_view value) {
  const std::string key = "@" + std::string(name) + "@";
  // The search resumes after the inserted value, so a value containing the key isn't replaced
  // again.
  for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
    text.replace(at, key.size(), value);
  return text;
}

}  // namespace quarnel::InstrumentText
