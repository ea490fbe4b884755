#pragma once
// An AMD 7-series ".bit" file as the native loader reads it: the header's
// texts (design, part, date, time) and the configuration data shifted into
// the chip. Pure functions over bytes.

#include "jtag/JTAGBits.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <variant>

namespace quarnel {

struct XilinxBitstream {
  struct Failure {
    /// Neither a ".bit" header nor the sync word anywhere in the file.
    struct NotABitstream {
      friend bool operator==(const NotABitstream&, const NotABitstream&) = default;
    };
    /// The header starts but a field runs past the end, or field e is missing.
    struct Truncated {
      friend bool operator==(const Truncated&, const Truncated&) = default;
    };
    std::variant<NotABitstream, Truncated> value;

    /// "its header is cut short", "no .bit header and no sync word".
    std::string reason() const;
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  std::optional<std::string> design;
  /// The part named in field b, possibly with package and speed grade.
  std::optional<std::string> part;
  std::optional<std::string> date;
  std::optional<std::string> time;
  /// The configuration data: field e, or the whole file of a raw one.
  Bytes payload;

  /// The 7-series configuration sync word.
  static constexpr std::array<std::uint8_t, 4> syncWord{0xAA, 0x99, 0x55, 0x66};

  /// The file's header and data; none when the bytes don't start with the
  /// ".bit" header (or carry an unknown field key), `truncated` when they
  /// start with it and end early.
  static std::expected<std::optional<XilinxBitstream>, Failure> parse(std::span<const std::uint8_t> bytes);
  /// `parse`, falling back to a raw configuration file that holds the sync
  /// word somewhere: then all texts are absent and the payload is the file.
  static std::expected<XilinxBitstream, Failure> read(std::span<const std::uint8_t> bytes);

  /// Whether the header's part names the project's chip; a raw file always
  /// does. "xc7a35tcsg324-1" matches XC7A35T, and with package "csg324".
  bool partMatches(const std::string& device, const std::optional<std::string>& package) const;

  friend bool operator==(const XilinxBitstream&, const XilinxBitstream&) = default;
};

}  // namespace quarnel
