#pragma once

#include <string>

namespace quarnel {

/// The three numbers of an outside program's version, ordered by major,
/// then minor, then patch; shown as "7.0.10".
struct ProgramVersion {
  int major = 0;
  int minor = 0;
  int patch = 0;
  std::string text() const;
  friend auto operator<=>(const ProgramVersion&, const ProgramVersion&) = default;
};

}  // namespace quarnel
