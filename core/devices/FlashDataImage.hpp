#pragma once

#include "support/Json.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace quarnel {

/// A data file of the project written into the board's configuration flash
/// beside the bitstream, at a byte offset of its own.
struct FlashDataImage {
  std::string file;         ///< relative to the project folder
  std::int64_t offset = 0;  ///< byte offset in the flash
  std::optional<std::string> label;  ///< absent: the file's last path component is shown

  friend bool operator==(const FlashDataImage&, const FlashDataImage&) = default;
};

void readJson(JsonIn& in, FlashDataImage& image);
void writeJson(JsonOut& out, const FlashDataImage& image);

}  // namespace quarnel
