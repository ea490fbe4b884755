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

  /// Where the board's clocks go in a synthesized netlist.
  struct Reach {
    /// Each net that carries a board clock unchanged, by name (a bus bit
    /// as "name[i]"), with the port that takes the clock: the port's own
    /// net, and the output of every cell whose only signal input is such a
    /// net (a global buffer, an input pad, an inverter), except a PLL or a
    /// divider.
    std::map<std::string, std::string> nets;
    /// Each PLL of the log that such a net feeds, with the port.
    std::map<std::string, std::string> pllInputs;
    friend bool operator==(const Reach&, const Reach&) = default;
  };
  /// Without a netlist, each port's own net only.
  static Reach reach(const YosysNetlist* netlist, const std::vector<BoardClock>& boardPorts, const Log& log);

  /// Marks the timed clocks: a PLL output with its PLL, and every clock a
  /// board clock drives with that clock and the frequency the board runs
  /// it at.
  static void mark(std::vector<BuildReport::ClockTiming>& clocks, const Log& log,
                   const std::vector<BoardClock>& boardPorts, const Reach& reach);

  /// What a placement's clocks are judged by: its log read, the netlist's
  /// reach, and the clocks marked. A build and each seed of its sweep are
  /// judged by this one rule. The reach takes in what marked clocks judged
  /// `before` show (each clock a board clock drove, each PLL it fed), for
  /// a placement whose netlist is gone.
  struct Judged {
    Log log;
    Reach reach;
  };
  static Judged judge(std::vector<BuildReport::ClockTiming>& clocks, std::string_view logText,
                      const YosysNetlist* netlist, const std::vector<BoardClock>& boardPorts,
                      const std::vector<BuildReport::ClockTiming>& before = {});

  /// A problem for each board clock that nextpnr timed at a frequency
  /// other than the board's, naming each clock it drives at the frequency
  /// the board runs it at and whether it reaches that: an error when one
  /// doesn't and `failuresAreErrors` (nextpnr's own failures are), else a
  /// warning.
  static std::vector<BuildDiagnostic> problems(const std::vector<BuildReport::ClockTiming>& clocks, const Judged& judged,
                                               const std::vector<BoardClock>& boardPorts, std::string_view tool,
                                               bool failuresAreErrors);

  /// A warning that nextpnr timed the clocks at its own default: no board
  /// clock reaches the design, the command line has no "--freq", and the
  /// log names no frequency the constraints gave, so the verdict says
  /// nothing of the frequency the design really runs at.
  static std::optional<BuildDiagnostic> defaultFrequencyNote(const std::vector<BuildReport::ClockTiming>& clocks,
                                                             const Judged& judged,
                                                             const std::vector<BoardClock>& boardPorts,
                                                             const std::vector<std::string>& commandLine,
                                                             std::string_view tool);
};

}  // namespace quarnel
