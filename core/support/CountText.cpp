/*
 * Builds count phrases and comma-grouped numbers on std::to_string, which adds no grouping of its
 * own.
 */
#include "support/CountText.hpp"

#include <cstddef>

namespace quarnel {

std::string countText(std::int64_t count, std::string_view one) {
  return countText(count, one, std::string(one) + "s");
}

std::string countText(std::int64_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

std::string groupedDigits(std::int64_t value) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  // Goes from the right so that an insertion never shifts a later position: 1234567 gets commas at
  // 4, then 1.
  for (auto at = std::ptrdiff_t(digits.size()) - 3; at > 0; at -= 3) digits.insert(std::size_t(at), ",");
  return (value < 0 ? "-" : "") + digits;
}

}  // namespace quarnel
