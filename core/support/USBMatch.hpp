#pragma once

#include "support/Json.hpp"

#include <optional>
#include <string>

namespace quarnel {

/// The USB identity of a board's bridge; the product name tells apart
/// boards that carry the same bridge chip.
struct USBMatch {
  std::string vid;  ///< "0x" and 4 hexadecimal digits (not enforced when reading)
  std::string pid;
  std::optional<std::string> product;
  std::optional<std::string> serial;

  friend bool operator==(const USBMatch&, const USBMatch&) = default;
};

void readJson(JsonIn& in, USBMatch& match);
void writeJson(JsonOut& out, const USBMatch& match);

}  // namespace quarnel
