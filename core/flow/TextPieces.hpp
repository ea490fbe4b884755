#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

/// Splitting of the separator-joined texts that tools write (yosys
/// attributes, FASM features, PIP lists).
struct TextPieces {
  /// The pieces between separators, empty pieces dropped.
  static std::vector<std::string> nonEmpty(std::string_view text, char separator);
  /// Every piece, empty ones kept: n separators give n + 1 pieces.
  static std::vector<std::string> all(std::string_view text, char separator);
  static std::string join(const std::vector<std::string>& pieces, std::string_view separator);
};

}  // namespace quarnel
