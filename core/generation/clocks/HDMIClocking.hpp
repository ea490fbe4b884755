#pragma once
// The clocks of 1080p60 HDMI on an AMD 7-series board: a PLL that passes
// the board's clock through, and an MMCM in the bank of the HDMI pins that
// makes the 742.5 MHz serial clock from it, with the values the HDMI
// templates put in their placeholders. A board without such a plan offers
// no high-rate HDMI.

#include "boards/BoardDefinition.hpp"
#include "devices/PackagePins.hpp"
#include "devices/XilinxClockSites.hpp"
#include "generation/clocks/XilinxClocking.hpp"

#include <map>
#include <optional>
#include <string>

namespace quarnel {

struct HDMIClocking {
  static constexpr double serialMHz = 742.5;
  /// The largest relative distance of the achieved serial clock from 742.5 MHz.
  static constexpr double tolerance = 0.005;

  XilinxClocking::Solution pass;
  XilinxClocking::Solution mmcm;
  XilinxClockSites::Site site;
  std::string bank;  ///< the bank of the board's "hdmi_clk_p" pin
  /// The serial clock is faster than the part's I/O clock buffer is rated
  /// for, or the pixel clock faster than its regional clock buffer.
  bool overBufferRating = false;

  /// The plan for the board, or none for any missing piece: not a 7-series
  /// part, no "clk" clock or "hdmi_clk_p" signal, a pin or bank the tables
  /// don't know, no table, or no fitting solution.
  static std::optional<HDMIClocking> plan(const BoardDefinition& board, const PackagePins* pins,
                                          const XilinxClockSites* sites);
  /// The thirteen HDMI placeholder values.
  static std::map<std::string, std::string> values(const HDMIClocking& clocking);
  /// Exactly three decimals after a "." and no grouping: 10 gives "10.000".
  static std::string threeDecimals(double value);

  friend bool operator==(const HDMIClocking&, const HDMIClocking&) = default;
};

}  // namespace quarnel
