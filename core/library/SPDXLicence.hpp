#pragma once
// What a core's licence asks of the user, from a fixed table of SPDX
// identifiers. Licence expressions (OR, AND, WITH) are not parsed.

#include "support/Json.hpp"

#include <array>
#include <string>
#include <string_view>
#include <utility>

namespace quarnel {

struct SPDXLicence {
  enum class Kind { publicDomain, permissive, weakCopyleft, strongCopyleft, unknown };

  std::string id;  ///< as written, space characters trimmed
  Kind kind = Kind::unknown;

  /// Classifies a manifest's licence text; letter case does not matter.
  static SPDXLicence kindOf(std::string_view licence);
  /// The text without the Unicode space separators and tabs at both ends
  /// (line breaks stay).
  static std::string_view trimmed(std::string_view text);

  friend bool operator==(const SPDXLicence&, const SPDXLicence&) = default;
};

constexpr auto jsonNames(SPDXLicence::Kind) {
  using K = SPDXLicence::Kind;
  return std::array{std::pair{K::publicDomain, std::string_view("publicDomain")},
                    std::pair{K::permissive, std::string_view("permissive")},
                    std::pair{K::weakCopyleft, std::string_view("weakCopyleft")},
                    std::pair{K::strongCopyleft, std::string_view("strongCopyleft")},
                    std::pair{K::unknown, std::string_view("unknown")}};
}

}  // namespace quarnel
