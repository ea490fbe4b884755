#pragma once

#include "flow/BuildDiagnostic.hpp"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

/// Finds the flip-flop clock pins of a placed AMD 7-series design that get
/// their clock over ordinary interconnect instead of a clock row, where the
/// timing report does not hold.
struct XilinxClockRouting {
  /// One clock pin fed over ordinary routing.
  struct Stray {
    std::string tile;    ///< the interconnect tile, such as INT_L_X2Y10
    std::string pin;     ///< CLK0, CLK1, CLK_L0 or CLK_L1
    std::string source;  ///< the wire that drives the pin directly
    friend bool operator==(const Stray&, const Stray&) = default;
  };

  /// The PIPs into clock pins that the routed netlist uses, as
  /// "destination/source" entries, split by the kind of net.
  struct NetPips {
    std::set<std::string> constant;  ///< of the packer's ground and supply nets
    std::set<std::string> signal;
    friend bool operator==(const NetPips&, const NetPips&) = default;
  };

  /// wire -> driving wire, per tile
  using TilePips = std::map<std::string, std::map<std::string, std::string>>;

  /// The clock-pin PIPs of the routed netlist ("routed.json"); nothing when
  /// it does not decode.
  static std::optional<NetPips> clockPins(std::string_view routedJson);
  /// One warning naming every stray clock pin, or nothing.
  static std::optional<BuildDiagnostic> check(std::string_view fasm, const std::optional<NetPips>& pips,
                                              std::string_view tool);
  /// The strays the check reports: those tied to a constant dropped, sorted
  /// by tile (numbers by value) and pin.
  static std::vector<Stray> strays(std::string_view fasm, const std::optional<NetPips>& pips);
  /// Every stray of the FASM text, in FASM order.
  static std::vector<Stray> fasmStrays(std::string_view fasm);
  /// Follows a clock pin's drivers inside its tile to the wire that starts
  /// the chain; a chain from a clock row or a constant is no stray.
  static std::optional<Stray> traceClockPin(const std::string& tile, const std::string& pin, const TilePips& pips);
};

}  // namespace quarnel
