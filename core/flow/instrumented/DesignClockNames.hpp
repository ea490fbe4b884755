#pragma once
// The names a build's timing gives its clocks and cells, as the user's
// design has them. An instrumented build wraps the user's top in a
// generated one as "u_top", and runs the analyzer on nets of its own: the
// port made of a clock inside the top and, where a UART reads out, the
// readout's clock, which are both the sampled clock of the design; a JTAG
// readout's clock is the analyzer's own. The Report, the Problems and the
// console all name them through this.

#include "flow/BuildReport.hpp"
#include "flow/BuildRun.hpp"
#include "instruments/LogicAnalyzerLayout.hpp"
#include "support/Json.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace quarnel {

class DesignClockNames {
 public:
  /// The names of a build of the design as it is.
  DesignClockNames() = default;
  /// `wrapped`: the build put the top into the generated one, as it does
  /// for the analyzer and for virtual inputs.
  DesignClockNames(const std::optional<Json>& logicAnalyzer, bool wrapped);
  static DesignClockNames of(const BuildRun& run);

  /// A timed clock's net by the design's name: "la_rclk" of a UART
  /// readout on pll_48m_clk is “pll_48m_clk”.
  std::string clock(std::string_view net) const;
  /// A cell's path from the user's top: "u_top.u_pll_48m.uut" is
  /// "u_pll_48m.uut".
  std::string cell(std::string_view path) const;
  /// `message` with each clock of `timing` quoted by its net (“la_rclk”)
  /// quoted by the design's name instead, as a Problem and the console
  /// show it.
  std::string quotedIn(std::string message, const BuildReport::Timing& timing) const;

 private:
  std::optional<LogicAnalyzerLayout> analyzer_;
  bool wrapped_ = false;
};

}  // namespace quarnel
