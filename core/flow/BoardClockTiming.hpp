#pragma once
// The clocks of a placed design that the board's oscillators drive: each
// timed clock that a board clock reaches, itself or through a PLL whose
// outputs nextpnr derives from its input, gets the frequency the board
// runs it at, and a board clock that nextpnr was told another frequency
// gets a problem naming what really runs where: an error where a clock
// fails at the board's frequency, as any failed timing is.

#include "boards/BoardClock.hpp"
#include "flow/BuildDiagnostic.hpp"
#include "flow/BuildReport.hpp"
#include "rtl/YosysNetlist.hpp"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

struct BoardClockTiming {
  /// A frequency as nextpnr's log prints it, to one or two decimals.
  struct Printed {
    double mhz = 0;
    double within = 0;  ///< half its last printed digit
    /// Whether `megahertz` prints as this.
    bool matches(double megahertz) const;
    friend bool operator==(const Printed&, const Printed&) = default;
  };
  /// What nextpnr's log says of the clock frequencies it set itself.
  struct Log {
    /// One PLL whose output frequencies nextpnr derived from its input's.
    struct PLL {
      std::string cell;
      Printed input;
      std::vector<std::pair<std::string, Printed>> outputs;  ///< by net
      friend bool operator==(const PLL&, const PLL&) = default;
    };
    std::vector<PLL> plls;
    std::vector<std::pair<std::string, Printed>> constrained;  ///< clock nets the constraints gave a frequency
    friend bool operator==(const Log&, const Log&) = default;
  };
  static Log read(std::string_view log);

  /// The top-level input port that a cell of the netlist's top takes
  /// straight on one of its inputs, if any.
  static std::optional<std::string> inputPortOf(const YosysNetlist& netlist, std::string_view cell);

  /// Marks the timed clocks: a PLL output with its PLL, and every clock a
  /// board clock drives (`boardPorts`, named after the ports they reach)
  /// with the frequency the board runs it at. `pllInputs` gives the input
  /// port of each PLL of the log.
  static void mark(BuildReport::Timing& timing, const Log& log, const std::vector<BoardClock>& boardPorts,
                   const std::map<std::string, std::string>& pllInputs);

  /// A problem for each board clock that nextpnr timed at a frequency
  /// other than the board's, naming each clock it drives at the frequency
  /// the board runs it at and whether it reaches that: an error when one
  /// doesn't and `failuresAreErrors` (nextpnr's own failures are), else a
  /// warning.
  static std::vector<BuildDiagnostic> problems(const BuildReport::Timing& timing, const Log& log,
                                               const std::vector<BoardClock>& boardPorts,
                                               const std::map<std::string, std::string>& pllInputs,
                                               std::string_view tool, bool failuresAreErrors);
};

}  // namespace quarnel
