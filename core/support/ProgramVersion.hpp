#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quarnel {

/// The three numbers of an outside program's version, ordered by major,
/// then minor, then patch; shown as "7.0.10".
struct ProgramVersion {
  std::int64_t major = 0;
  std::int64_t minor = 0;
  std::int64_t patch = 0;

  /// The first "N.N.N" in the text; none when there is none or a number
  /// is too large for 64 bits.
  static std::optional<ProgramVersion> parse(std::string_view text);
  std::string text() const;
  friend auto operator<=>(const ProgramVersion&, const ProgramVersion&) = default;
};

}  // namespace quarnel
