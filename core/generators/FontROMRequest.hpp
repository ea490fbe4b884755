#pragma once

#include "support/Json.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quarnel {

/// The settings of one font ROM: a bitmap font turned into a ROM of pixel
/// rows, one character set's worth of characters.
struct FontROMRequest {
  /// Declaration order is the order offered to users and agents.
  enum class Characters { ascii, latin1, cp437, custom };

  std::string name;    ///< module name and stem of its files
  std::string source;  ///< font file, project-relative unless it begins with "/"
  Characters characters = Characters::ascii;
  std::optional<std::string> custom;  ///< the characters of a custom set; ignored otherwise

  friend bool operator==(const FontROMRequest&, const FontROMRequest&) = default;
};

constexpr auto jsonNames(FontROMRequest::Characters) {
  using C = FontROMRequest::Characters;
  using P = std::pair<C, std::string_view>;
  return std::array{P{C::ascii, "ascii"}, P{C::latin1, "latin1"}, P{C::cp437, "cp437"},
                    P{C::custom, "custom"}};
}

void readJson(JsonIn& in, FontROMRequest& request);
void writeJson(JsonOut& out, const FontROMRequest& request);

}  // namespace quarnel
