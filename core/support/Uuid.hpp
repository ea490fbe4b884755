#pragma once
// Random identifiers of runs and records.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quarnel {

/// A 128-bit universally unique identifier.
struct Uuid {
  std::array<std::uint8_t, 16> bytes{};

  /// A new random (version 4) identifier.
  static Uuid random();
  /// Reads the canonical 8-4-4-4-12 text in either letter case.
  static std::optional<Uuid> parse(std::string_view text);

  /// The canonical text with upper-case digits, as records store it.
  std::string upperText() const;
  /// The canonical text with lower-case digits, as file names use it.
  std::string lowerText() const;

  friend bool operator==(const Uuid&, const Uuid&) = default;
  friend auto operator<=>(const Uuid&, const Uuid&) = default;
};

}  // namespace quarnel

template <>
struct std::hash<quarnel::Uuid> {
  std::size_t operator()(const quarnel::Uuid& id) const noexcept;
};
