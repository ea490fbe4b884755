#pragma once
// The boundary register of one package: the pins a boundary-scan capture
// can read, each with the cells that observe and drive it.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarnel {

struct BSDL;

struct BoundaryRegister {
  /// The order of the boundary-register cells.
  enum class ScanOrder { standard, reversed };

  struct Pin {
    std::string port;  ///< the cell's port reference, as written
    std::optional<std::string> packagePin;
    std::optional<std::int64_t> inputCell;
    std::optional<std::int64_t> outputCell;
    std::optional<std::int64_t> controlCell;
    friend bool operator==(const Pin&, const Pin&) = default;
  };

  std::int64_t length = 0;
  std::optional<std::string> package;
  ScanOrder order = ScanOrder::standard;
  std::vector<Pin> pins;
  std::map<std::string, std::size_t> byName;  ///< normalized name to index in `pins`

  /// Upper-cased, every white-space character removed.
  static std::string normalizedName(std::string_view name);
  /// The register of `package` (else the file's default package, else its
  /// only pin map). Never fails.
  static BoundaryRegister read(const BSDL& bsdl, std::optional<std::string> package, ScanOrder order);

  friend bool operator==(const BoundaryRegister&, const BoundaryRegister&) = default;
};

constexpr auto jsonNames(BoundaryRegister::ScanOrder) {
  using S = BoundaryRegister::ScanOrder;
  using P = std::pair<S, std::string_view>;
  return std::array{P{S::standard, "standard"}, P{S::reversed, "reversed"}};
}

}  // namespace quarnel
