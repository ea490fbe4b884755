#pragma once

#include "support/Json.hpp"

#include <cstdint>
#include <vector>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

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
  /// New ROMs have it: the row read from the block RAMs waits a clock
  /// before row_bits (2 clocks of latency) and the address is shifts and
  /// adds, so that a font of many block RAMs meets the board's clock.
  /// Absent (ROMs made before it): 1 clock, as they were.
  std::optional<bool> rowRegister;
  /// The most bytes `custom` may hold, whatever the set: 256 characters of
  /// up to four bytes each. More would only be stored in the project file
  /// and come back in every answer about it.
  static constexpr std::int64_t customBytes = 256 * 4;

  struct Issue {
    struct RepeatedCharacter {
      std::string character;
      friend bool operator==(const RepeatedCharacter&, const RepeatedCharacter&) = default;
    };
    struct TooManyCharacters {
      std::int64_t count = 0;
      friend bool operator==(const TooManyCharacters&, const TooManyCharacters&) = default;
    };
    struct NoSource {
      friend bool operator==(const NoSource&, const NoSource&) = default;
    };
    struct NoCharacters {
      friend bool operator==(const NoCharacters&, const NoCharacters&) = default;
    };
    struct CustomTooLong {
      std::int64_t bytes = 0;
      friend bool operator==(const CustomTooLong&, const CustomTooLong&) = default;
    };
    std::variant<RepeatedCharacter, TooManyCharacters, NoSource, NoCharacters, CustomTooLong> value;
    /// A plain sentence; the sheet and the agent's answers may word it their own way.
    std::string message() const;
    friend bool operator==(const Issue&, const Issue&) = default;
  };

  /// The character set a text names ("ascii", "latin1", "cp437", "custom").
  static std::optional<Characters> charactersNamed(std::string_view text);

  /// One entry per ROM slot, in slot order: the character it holds, or
  /// none for a slot that stays empty (and is never missing from a font).
  std::vector<std::optional<char32_t>> characterCodes() const;
  /// The character code of slot 0: 32 for ASCII and Latin-1, else 0.
  std::int64_t firstCode() const;
  /// Clocks from code, row and column to row_bits and pixel.
  std::int64_t readLatency() const { return rowRegister == true ? 2 : 1; }
  /// Empty when the request is sound; the module name is checked on adding.
  std::vector<Issue> issues() const;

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
