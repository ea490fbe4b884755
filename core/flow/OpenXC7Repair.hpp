#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

/// Corrections that the FASM text of an openXC7 placement needs before it
/// is packed: the transceiver QPLL setting, output-enable inversion bits,
/// LVCMOS18 input features, contradicting pull-downs and drive features
/// the bitstream database does not know.
struct OpenXC7Repair {
  struct Result {
    std::string text;
    std::int64_t pulldownsDropped = 0;
    std::int64_t driveKeysDropped = 0;
    std::int64_t inversionBitsAdded = 0;
    std::int64_t lvcmos18Pads = 0;
    std::int64_t qpllLines = 0;

    std::int64_t changes() const {
      return pulldownsDropped + driveKeysDropped + inversionBitsAdded + lvcmos18Pads + qpllLines;
    }
    /// One line for the place-and-route output.
    std::string summary() const;
    friend bool operator==(const Result&, const Result&) = default;
  };

  /// The feature names of a segbits database text.
  static std::set<std::string> segbitsKeys(std::string_view segbits);
  /// The distinct QPLL_CFG values of the netlist's GTXE2_COMMON cells.
  static std::set<std::string> qpllConfigs(std::string_view netlistJson);
  /// "LVCMOS18" when that is the only low-voltage LVCMOS standard the
  /// constraints name.
  static std::optional<std::string> inputStandard(const std::vector<std::string>& constraintTexts);
  /// The repaired text. Without segbits keys (the database could not be
  /// read) drive lines are kept as they are: dropping them all would
  /// silently change every HP-bank output's drive.
  static Result apply(std::string_view fasm, const std::optional<std::set<std::string>>& segbitsKeys,
                      const std::optional<std::string>& inputStandard, const std::optional<std::string>& qpllValue);
};

}  // namespace quarnel
